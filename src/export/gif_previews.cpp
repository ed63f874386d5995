// The animated previews: one looping GIF per animation and view, cut from the atlas's row.
#include <vector>

#include "export/animation_sheets.h"
#include "platform/gif_image.h"

namespace kelvo {

bool AnimationSheets::WriteGifs(const NamedAnimation& animation, const Layout& layout,
                                const std::vector<uint8_t>& atlas, std::string* error) {
  const int zoom = outputs_.zoom;
  const size_t atlasWidth =
      static_cast<size_t>(layout.columns()) * static_cast<size_t>(layout.width);
  std::vector<uint8_t> line;
  for (int view = 0; view < layout.views; ++view) {
    const int frames = layout.CellsInRow(view);
    if (frames == 0) continue;
    // Frame k is the atlas's cell of row `view`, column k, enlarged.
    const GifRow row = [&](int frame, int y) {
      const size_t atlasY = static_cast<size_t>(view * layout.height + y / zoom);
      EnlargeRow(atlas.data() + atlasY * atlasWidth + static_cast<size_t>(frame * layout.width),
                 layout.width, zoom, line);
      return line.data();
    };
    const std::string path =
        gifDirectory_ + "/" + LowerCaseName(animation) + "-" + std::to_string(view) + ".gif";
    std::string gif;
    std::string why;
    if (!EncodeAnimatedGif(layout.width * zoom, layout.height * zoom, frames, row, registers_,
                           kBackgroundColour, FrameDelayCentiseconds(outputs_.fps), &gif, &why)) {
      if (error) *error = path + ": " + why;
      return false;
    }
    if (!Write(path, gif, error)) return false;
  }
  return true;
}

}  // namespace kelvo

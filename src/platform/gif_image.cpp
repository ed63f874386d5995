/*
 * Encodes an animation as GIF bytes in memory with giflib. EGifOpen gets a write callback that
 * appends every chunk to the caller's string, and GifEncoder owns the open encoder so that each
 * early return still closes it. EncodeAnimatedGif checks its arguments, then writes a screen
 * descriptor with one 256-entry colour table, a looping application extension, and for each frame
 * a graphics control block and the rows inside that frame's box, fetched from the caller's
 * callback.
 */
#include "platform/gif_image.h"

#include <gif_lib.h>

#include <array>

namespace kelvo {

namespace {

// Returning size tells giflib every byte was taken; UserData is the string handed to EGifOpen.
int OnGifWrite(GifFileType* file, const GifByteType* data, int size) {
  static_cast<std::string*>(file->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  return size;
}

// Closes the encoder however the encoding ends; the first error wins.
class GifEncoder {
 public:
  explicit GifEncoder(std::string* bytes) { file_ = EGifOpen(bytes, OnGifWrite, &error_); }
  ~GifEncoder() { Close(); }
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  GifFileType* file() const { return file_; }
  // The reason of the last failure.
  std::string Why() const {
    // Once the file is open its Error field holds the latest giflib error; otherwise the code kept
    // in error_ is used.
    const char* text = GifErrorString(file_ != nullptr ? file_->Error : error_);
    return text != nullptr ? text : "cannot encode the picture";
  }
  bool Close() {
    if (file_ == nullptr) return true;
    int error = 0;
    const bool closed = EGifCloseFile(file_, &error) == GIF_OK;
    // Cleared whatever the result, so the destructor's Close does nothing after an explicit one.
    file_ = nullptr;
    if (!closed) error_ = error;
    return closed;
  }
  int error() const { return error_; }

 private:
  GifFileType* file_ = nullptr;
  int error_ = 0;
};

}  // namespace

bool EncodeAnimatedGif(int width, int height, int frameCount, const GifRow& row,
                       const ColourRegisters& registers, int transparentIndex,
                       int delayCentiseconds, std::string* gif, std::string* error,
                       const GifFrameBox& box) {
  gif->clear();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // 65535 is the largest value the GIF's 16-bit size and delay fields hold.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    return fail("cannot write a picture of " + std::to_string(width) + " x " +
                std::to_string(height));
  }
  if (frameCount <= 0) return fail("cannot write an animation without frames");
  if (delayCentiseconds < 0 || delayCentiseconds > 65535) return fail("frame delay out of range");

  GifEncoder encoder(gif);
  GifFileType* file = encoder.file();
  if (file == nullptr) return fail(GifErrorString(encoder.error()));

  std::array<GifColorType, 256> colours{};
  // Colour i takes registers 3i, 3i+1 and 3i+2 as red, green and blue: colour 2 reads registers 6,
  // 7 and 8.
  for (int i = 0; i < 256; ++i) {
    colours[static_cast<size_t>(i)] = {Widen6(registers[3 * i]), Widen6(registers[3 * i + 1]),
                                       Widen6(registers[3 * i + 2])};
  }
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  if (map == nullptr) return fail("out of memory");
  const bool transparent = transparentIndex >= 0 && transparentIndex < 256;
  EGifSetGifVersion(file, true);  // the frames' delays and transparency need GIF89a
  const int screen =
      EGifPutScreenDesc(file, width, height, 8, transparent ? transparentIndex : 0, map);
  GifFreeMapObject(map);
  if (screen != GIF_OK) return fail(encoder.Why());

  // Loop for ever: the application extension every browser and viewer reads.
  static const GifByteType kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoopForever[] = {1, 0, 0};
  if (EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(file, sizeof kLoopName, kLoopName) != GIF_OK ||
      EGifPutExtensionBlock(file, sizeof kLoopForever, kLoopForever) != GIF_OK ||
      EGifPutExtensionTrailer(file) != GIF_OK) {
    return fail(encoder.Why());
  }

  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_BACKGROUND;
  control.UserInputFlag = false;
  control.DelayTime = delayCentiseconds;
  control.TransparentColor = transparent ? transparentIndex : NO_TRANSPARENT_COLOR;
  GifByteType controlBytes[4];
  // One control block serves every frame, since the delay and transparency are the same for all.
  const size_t controlSize = EGifGCBToExtension(&control, controlBytes);
  // Without a transparent colour the blank pixel is colour 0.
  GifPixelType blank = static_cast<GifPixelType>(transparent ? transparentIndex : 0);
  for (int frame = 0; frame < frameCount; ++frame) {
    GifBox part{0, 0, width, height};
    if (box) {
      part = box(frame);
      if (part.width <= 0 || part.height <= 0 || part.left < 0 || part.top < 0 ||
          part.left + part.width > width || part.top + part.height > height) {
        part = {0, 0, 0, 0};  // the one transparent pixel
      }
    }
    // An invalid box was replaced by {0, 0, 0, 0}, so an empty frame is a 1 x 1 image at the
    // corner filled with blank, and the row loop below runs zero times.
    const bool empty = part.width == 0;
    if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(controlSize),
                         controlBytes) != GIF_OK ||
        EGifPutImageDesc(file, part.left, part.top, empty ? 1 : part.width, empty ? 1 : part.height,
                         false, nullptr) != GIF_OK) {
      return fail(encoder.Why());
    }
    if (empty && EGifPutLine(file, &blank, 1) != GIF_OK) return fail(encoder.Why());
    for (int y = part.top; y < part.top + part.height; ++y) {
      // giflib takes the row as writable but only reads it.
      auto* line = const_cast<GifPixelType*>(row(frame, y)) + part.left;
      if (EGifPutLine(file, line, part.width) != GIF_OK) return fail(encoder.Why());
    }
  }
  // Only a successful close leaves `gif` holding a complete file.
  if (!encoder.Close()) return fail(GifErrorString(encoder.error()));
  return true;
}

}  // namespace kelvo

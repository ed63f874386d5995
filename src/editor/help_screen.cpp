#include "editor/help_screen.h"

#include <string>

#include "editor/editor_screen.h"
#include "gfx/gfx.h"

namespace kelvo {

namespace {

// The editor screen's own colours: names, cells and the selected cell.
constexpr uint8_t kTitleColour = kNameColour;
constexpr uint8_t kKeyColour = kSelectedCellColour;
constexpr uint8_t kTextColour = kCellColour;
constexpr uint8_t kFooterColour = kMessageColour;
constexpr int16_t kLineHeight = 8;
constexpr int16_t kFirstLineY = 2 * kLineHeight;

}  // namespace

void DrawHelpScreen(const HelpState& help, const Drawing& target) {
  FrameBuffer& frame = target.frame;
  ClearFrameBuffer0(frame);
  const std::vector<std::vector<HelpLine>> pages = HelpPages(help.customAnimations);
  const int page = help.page >= 0 && help.page < static_cast<int>(pages.size()) ? help.page : 0;
  const std::string title =
      "KELVO keys  " + std::to_string(page + 1) + "/" + std::to_string(pages.size());
  DrawCasedText(frame, 0, 0, title.c_str(), kTitleColour);
  int16_t y = kFirstLineY;
  for (const HelpLine& line : pages[page]) {
    if (line.kind == HelpLine::kHeading) {
      DrawCasedText(frame, 0, y, line.text.c_str(), kTitleColour);
    } else {
      DrawCasedText(frame, 0, y, line.keys.c_str(), kKeyColour);
      DrawCasedText(frame, static_cast<int16_t>(line.textColumn * 8), y, line.text.c_str(),
                    kTextColour);
    }
    y = static_cast<int16_t>(y + kLineHeight);
  }
  DrawCasedText(frame, 0, 192, "F1 PgDn: next  PgUp: back  other: close", kFooterColour);
  PresentFrame(target.video);
}

}  // namespace kelvo

/*
 * Draws one page of help into the frame and presents it. The page is a key page of key/text lines,
 * a topic page of lines, or the colour page, which shows all 256 palette entries as swatches and
 * frames the current polygon's colours. Page numbers below the number of key pages index
 * HelpPages; higher numbers index TopicPages past that count. An out-of-range page falls back to
 * 0. Each call clears the frame and redraws everything.
 */
#include "editor/help_screen.h"

#include <string>
#include <vector>

#include "editor/editor_screen.h"
#include "gfx/gfx.h"

namespace kelvo {

namespace {

// The editor screen's own colours: names, cells and the selected cell.
constexpr uint8_t kTitleColour = kNameColour;
// Help roles mapped onto the editor screen's colours: keys as a selected cell, text as a cell, the
// footer as a message.
constexpr uint8_t kKeyColour = kSelectedCellColour;
constexpr uint8_t kTextColour = kCellColour;
constexpr uint8_t kFooterColour = kMessageColour;
constexpr int16_t kLineHeight = 8;
// Lines start at y 16, leaving the title at y 0 and one blank 8-pixel line under it.
constexpr int16_t kFirstLineY = 2 * kLineHeight;

// Each line goes 8 pixels below the one before. A heading is drawn in the title colour from x 0.
// Any other line draws its keys from x 0 and its text from textColumn character cells of 8 pixels:
// textColumn 12 starts at x 96.
void DrawLines(FrameBuffer& frame, const std::vector<HelpLine>& lines) {
  int16_t y = kFirstLineY;
  for (const HelpLine& line : lines) {
    if (line.kind == HelpLine::kHeading) {
      DrawCasedText(frame, 0, y, line.text.c_str(), kTitleColour);
    } else {
      DrawCasedText(frame, 0, y, line.keys.c_str(), kKeyColour);
      DrawCasedText(frame, static_cast<int16_t>(line.textColumn * 8), y, line.text.c_str(),
                    kTextColour);
    }
    y = static_cast<int16_t>(y + kLineHeight);
  }
}

// Sets width x height pixels one by one from (x, y); a width or height of zero draws nothing.
void FillBox(FrameBuffer& frame, int x, int y, int width, int height, uint8_t colour) {
  for (int row = y; row < y + height; ++row)
    for (int column = x; column < x + width; ++column)
      PutPixel(frame, {static_cast<int16_t>(column), static_cast<int16_t>(row)}, colour);
}

// The colours of the current polygon's value table (none for a textured one or no polygon).
std::vector<int> PolygonColours(const EditorState& editor, const Actor& actor) {
  std::vector<int> colours;
  const int current = CurrentPolygonSlot(editor, actor, PolygonReach::kInTables);
  const int limb = editor.currentLimb;
  // The kInTables reach also shows the colours in a slot past the count; no slot, or a non-shaded
  // kind, gives an empty list.
  if (current < 0 || actor.kinds[limb][current] != kShaded) return colours;
  // The colours are the odd entries of corners 0 to 3; corner 4's closing entry repeats corner 0
  // and is left out.
  for (int line = 0; line < 4; ++line) {
    colours.push_back(actor.descriptors[limb][current].entries[line * 2 + 1]);
  }
  return colours;
}

// The 256 colours as 16 rows of 16 swatches, each row headed by its first number and each column
// by the number added to it; the current polygon's colours framed and named underneath.
void DrawColourPage(FrameBuffer& frame, const EditorState& editor, const Actor& actor) {
  // Each cell is 18 x 10 pixels from (24, 18), and each swatch is 16 x 8, leaving a 2-pixel gap.
  // Column heads are drawn at y 10.
  constexpr int kLeft = 24, kTop = 18, kWidth = 18, kHeight = 10;
  for (int column = 0; column < 16; ++column) {
    DrawCasedText(frame, static_cast<int16_t>(kLeft + kWidth * column), 10,
                  std::to_string(column).c_str(), kKeyColour);
  }
  for (int row = 0; row < 16; ++row) {
    std::string head = std::to_string(row * 16);
    // Right-aligns the head to three characters: "0" becomes "  0", and "240" stays as it is.
    head.insert(0, 3 - head.size(), ' ');
    DrawCasedText(frame, 0, static_cast<int16_t>(kTop + 1 + kHeight * row), head.c_str(),
                  kKeyColour);
    for (int column = 0; column < 16; ++column) {
      // The swatch colour is row * 16 + column: row 3, column 5 is colour 53.
      FillBox(frame, kLeft + kWidth * column, kTop + kHeight * row, kWidth - 2, kHeight - 2,
              static_cast<uint8_t>(row * 16 + column));
    }
  }
  const std::vector<int> colours = PolygonColours(editor, actor);
  std::string named = "polygon colours:";
  for (const int colour : colours) {
    named += " " + std::to_string(colour);
    // An out-of-range value is still named in the text line; only its frame is skipped.
    if (colour < 0 || colour > 255) continue;
    // A frame one pixel outside the swatch, in the gap around it.
    const int x = kLeft + kWidth * (colour % 16) - 1, y = kTop + kHeight * (colour / 16) - 1;
    FillBox(frame, x, y, kWidth, 1, kTitleColour);
    FillBox(frame, x, y + kHeight - 1, kWidth, 1, kTitleColour);
    FillBox(frame, x, y, 1, kHeight, kTitleColour);
    FillBox(frame, x + kWidth - 1, y, 1, kHeight, kTitleColour);
  }
  if (colours.empty()) named += " none (no shaded polygon)";
  // The list of colours is written at y 180, below the 16 rows, which end at y 178.
  DrawCasedText(frame, 0, 180, named.c_str(), kTextColour);
}

}  // namespace

void DrawHelpScreen(const HelpState& help, const EditorState& editor, const Actor& actor,
                    const Drawing& target) {
  FrameBuffer& frame = target.frame;
  ClearFrameBuffer0(frame);
  const std::vector<std::vector<HelpLine>> pages = HelpPages();
  const int keyPages = static_cast<int>(pages.size());
  // Any page outside 0..HelpPageCount()-1 shows the first key page.
  const int page = help.page >= 0 && help.page < HelpPageCount() ? help.page : 0;
  if (page < keyPages) {
    const std::string title =
        "KELVO keys  " + std::to_string(page + 1) + "/" + std::to_string(keyPages);
    DrawCasedText(frame, 0, 0, title.c_str(), kTitleColour);
    DrawLines(frame, pages[page]);
  } else {
    // Pages past the key pages count into the topic pages: with 5 key pages, page 5 is topic 0.
    const TopicPage topic = TopicPages()[static_cast<size_t>(page - keyPages)];
    DrawCasedText(frame, 0, 0, topic.title.c_str(), kTitleColour);
    if (topic.kind == TopicPage::kColours) {
      DrawColourPage(frame, editor, actor);
    } else {
      DrawLines(frame, topic.lines);
    }
  }
  // The footer is at y 192, the last 8-pixel line of the 200-line screen, on every page.
  DrawCasedText(frame, 0, 192, "F1 PgDn: next  PgUp: back  other: close", kFooterColour);
  // Presented only after the whole page is drawn, so a partly drawn page is never shown.
  PresentFrame(target.video);
}

}  // namespace kelvo

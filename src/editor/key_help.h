// The key help: every key of the key map and the program's own keys, grouped as the reference
// card docs/keys.md groups them (a test keeps the two and the key map equal), laid out as pages
// of the 320 x 200 screen, and the state of the help screen while it is up.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace kelvo {

struct HelpEntry {
  const char* keys;  // key names as --keys writes them, "Shift+" for Shift, "0..9" for a run
  const char* text;
};

struct HelpGroup {
  const char* title;  // the heading of the group's section in docs/keys.md
  std::span<const HelpEntry> entries;
};

std::span<const HelpGroup> KeyHelpGroups();

// One line of a help page: 40 characters of the 8-pixel font.
struct HelpLine {
  enum Kind : uint8_t { kHeading, kEntry };
  Kind kind = kEntry;
  std::string keys;  // kEntry: the key column, empty on a continued line
  std::string text;
  int textColumn = 0;  // where the text starts
};

constexpr int kHelpColumns = 40;
constexpr int kHelpKeyColumns = 11;  // the text starts in column 11
constexpr int kHelpPageLines = 21;

// The key pages, each at most kHelpPageLines lines; a group's heading never ends a page, and a
// group going on over a page break has its heading again.
std::vector<std::vector<HelpLine>> HelpPages();

// The pages after the key pages: the keys for watching and finding one's place, then one page
// each on the colours, the value table, what the Shift keys do in each mode, and the files.
struct TopicPage {
  enum Kind : uint8_t { kText, kColours };
  std::string title;
  Kind kind = kText;
  std::vector<HelpLine> lines;  // kText
};
std::vector<TopicPage> TopicPages();

// The key pages and the topic pages together, as F1 pages through them.
int HelpPageCount();

struct HelpState {
  bool open = false;
  int page = 0;
};

bool IsHelpKey(const KeyEvent& key);  // F1

// A key while the help is up: F1, PgDn, Down and Right show the next page, PgUp, Up and Left the
// previous one (both wrap, over the key pages and the topic pages); any other key, Esc included,
// closes the help and does nothing else.
void HandleHelpKey(HelpState& help, const KeyEvent& key);

}  // namespace kelvo

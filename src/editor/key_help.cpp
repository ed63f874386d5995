/*
 * Holds the help text as static tables of key groups and topic groups, and turns them into pages
 * of at most kHelpPageLines lines for the 40-column help screen. LayOut fits each entry on one
 * line when it can and otherwise wraps its text with Wrap. It then packs whole entries onto pages,
 * putting in group headings and repeating a heading with "(more)" after a page break. HelpPages
 * lays out the first kKeyPageGroups groups, and TopicPages lays out the rest, the fixed topic
 * groups and a colours page with no lines. HandleHelpKey steps one page index over both lists as a
 * single sequence.
 */
#include "editor/key_help.h"

#include <algorithm>
#include <array>

namespace kelvo {

namespace {

// Keys of up to 10 characters put their text at column 11; longer keys push the text to one column
// past them.
constexpr HelpEntry kMoving[] = {
    {"> <", "next / previous limb"},
    {". ,", "next / previous polygon"},
    {"Right Left", "next / previous column of the values"},
    {"Up Down", "previous / next row"},
    {"Tab", "next cell of the values"},
    {"a A", "next / previous frame"},
    {"r R", "next / previous mode: limb, view, point, poly, anim"},
    {"] [", "next / previous reference polygon"},
    {"Space", "flash the reference polygon"},
    {"Enter", "next reference point"},
    {"Home End PgUp PgDn Ins", "without Shift: restart the blink"},
};

// "Shift+Ins Shift+PgUp" is 20 characters, so its text starts at column 21; "alp up / down" then
// ends at 34, within 40, and the entry stays one line.
constexpr HelpEntry kPositioning[] = {
    {"Shift+Ins Shift+PgUp", "alp up / down"}, {"Shift+End Shift+Home", "bet up / down"},
    {"Shift+Del Shift+PgDn", "gam up / down"}, {"Shift+Right Shift+Left", "x up / down"},
    {"Shift+Up Shift+Down", "y up / down"},    {"} {", "z up / down"},
};

constexpr HelpEntry kTyping[] = {
    {"0..9", "append the digit to the selected cell"},
    {"Backspace", "drop the last digit"},
    {"Del", "set the cell to 0"},
    {"-", "change the sign of a coordinate"},
};

constexpr HelpEntry kBuilding[] = {
    {"N n", "add a shaded square to the limb"},
    {"M", "add its mirror image, step on"},
    {"m", "add its mirror image"},
    {"O o", "make the polygon symmetric"},
    {"U", "copy the reference point, with colour"},
    {"u", "copy the reference point"},
    {"j", "bridge current and reference polygon"},
    {"J", "step current and reference polygon on"},
    {"D d", "delete the current polygon"},
    {"/", "move the polygon to the end of the list"},
};

constexpr HelpEntry kSurfaces[] = {
    {"T t", "switch between shading and texture"},
    {"~", "small / large texture of the same number"},
    {"! @ # $ % ^ & * ( )", "texture 0..9"},
    {"' \"", "texture scale up by 1 / 2"},
    {"; :", "texture scale down by 1 / 2"},
    {"q Q", "colour band of 16 up / down"},
    {"w W", "colour band of 32 up / down"},
    {"i I", "one shade brighter / darker"},
};

constexpr HelpEntry kFrames[] = {
    {"X", "copy the whole previous frame"},
    {"x", "copy the previous frame's offset (anim) or the limb's pose"},
    {"Y", "right arm's walk from the left arm's"},
    {"\\ |", "show the limb's angles in this frame"},
    {"K k", "edit lock on / off"},
};

constexpr HelpEntry kDisplay[] = {
    {"Z z", "magnified view on / off"},       {"C c", "background colour 0 or 255"},
    {"G g", "current limb only / all limbs"}, {"H h", "hide / show the current limb"},
    {"V v", "reference cursor on / off"},     {"P p", "values at the top or at y 138"},
};

constexpr HelpEntry kFiles[] = {
    {"S s", "save the model"},
    {"L l", "load the model again"},
    {"f F", "views per frame for the export"},
    {"E e", "export the sprites"},
    {"Esc", "end the editor (unsaved work is kept)"},
};

constexpr HelpEntry kProgram[] = {
    {"Ctrl+Z", "undo the last change to the model"},
    {"Ctrl+Y Ctrl+Shift+Z", "redo"},
    {"F1", "this help; any other key closes it"},
    {"F11 Alt+Enter", "full screen on / off"},
};

constexpr HelpEntry kWatching[] = {
    {"F5", "play the frame's animation; any key stops"},
    {"F6", "onion skin: the frame before, dim, behind"},
    {"F2", "info line: animation, mode, column names"},
    {"Ctrl+PgDn Ctrl+PgUp", "first frame of the next / previous animation"},
};

// Watching, the last group, is the only one past kKeyPageGroups, so it alone lands among the topic
// pages.
constexpr std::array<HelpGroup, 10> kGroups = {{
    {"Moving around", kMoving},
    {"Positioning", kPositioning},
    {"Typing values", kTyping},
    {"Building polygons", kBuilding},
    {"Surfaces, textures and colours", kSurfaces},
    {"Frames and poses", kFrames},
    {"Display", kDisplay},
    {"Files, export and quitting", kFiles},
    {"Undo, help and the window", kProgram},
    {"Watching and finding your way", kWatching},
}};

// The key pages hold the groups before this one, laid out as they always were; the groups from
// here on come on a page of their own among the topic pages.
constexpr size_t kKeyPageGroups = 9;

// The topic pages in words, laid out as the key pages are.
constexpr HelpEntry kRowsAndColumns[] = {
    {"rows 1-4", "points 0 to 3: x, y, z, colour (none when textured)"},
    {"row 5", "its angles: alp, bet, gam"},
};
// The "0..9" text is far longer than the 29 columns left after column 11, so LayOut wraps it onto
// further lines with an empty key column.
constexpr HelpEntry kTypingCells[] = {
    {"arrows Tab", "choose the cell (in green)"},
    {"0..9", "append the digit: Del first (on 116, 4 makes 1164: refused)"},
    {"Backspace", "drop the last digit"},
    {"-", "change the sign of x, y or z"},
    {"limits", "points -9999..9999; angles (256 a turn) and colours 0..255"},
};
constexpr HelpEntry kTablePlaces[] = {
    {"P p", "the table at the top or at y 138"},
    {"V v Space", "the reference polygon's table, at y 60"},
};
constexpr HelpGroup kValueTablePage[] = {
    {"Rows and columns", kRowsAndColumns},
    {"Typing", kTypingCells},
    {"Where", kTablePlaces},
};

constexpr HelpEntry kTurnByMode[] = {
    {"limb anim", "the limb's pose in this frame"},
    {"view zoom", "the view's angles, 4 a press"},
    {"point poly", "the polygon's own angles"},
};
constexpr HelpEntry kMoveByMode[] = {
    {"limb", "the limb's joint; the other side's joint mirrors it"},
    {"view zoom", "where the view stands (zoom: the magnified view)"},
    {"point", "the selected point, 5 a press"},
    {"poly", "all the polygon's points, 5 a press"},
    {"anim", "the frame's offset: the whole actor"},
};
constexpr HelpEntry kModesAndLock[] = {
    {"r R", "next / previous mode"},
    {"K k", "lock: in limb, point and poly the keys do nothing (\"locked\")"},
};
constexpr HelpGroup kShiftKeysPage[] = {
    {"Turn: Shift+Ins PgUp End Home Del PgDn", kTurnByMode},
    {"Move: Shift+arrows, { and }", kMoveByMode},
    {"Modes and the lock", kModesAndLock},
};

constexpr HelpEntry kSaving[] = {
    {"S s", "write defines.dat, animat.dat and the 17 mesh files"},
    {"L l", "read them again"},
};
// "E e" is shorter than the key column, so the first wrapped line carries the keys and the rest of
// the text follows on lines without keys.
constexpr HelpEntry kExporting[] = {
    {"E e",
     "every frame from the model view into tiles020.art (named in actor.dat) in the "
     "folder kelvo started in"},
    {"f F", "views per frame (the message says frames per object)"},
    {"options", "--png DIR --atlas --gif --views --zoom --fps"},
};
constexpr HelpEntry kUnsaved[] = {
    {"Esc",
     "keeps unsaved work in $XDG_STATE_HOME/kelvo (or beside the model, here, /tmp) "
     "and says where"},
    {"guide", "share/doc/kelvo/docs/guide.md"},
};
constexpr HelpGroup kFilesPage[] = {
    {"Saving", kSaving},
    {"Exporting", kExporting},
    {"Unsaved work, and more", kUnsaved},
};

// Breaks `text` into lines of at most `width` characters at spaces.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  // Words split at single spaces; a word longer than width is never broken and sits alone on an
  // over-long line, and empty text gives no lines.
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // A line is flushed only once it holds a word: Wrap("a bb ccc", 4) gives "a bb" (1 + 1 + 2 = 4
    // fits), then "ccc" (4 + 1 + 3 = 8 does not).
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::vector<HelpLine>> LayOut(std::span<const HelpGroup> groups) {
  // One empty page to begin with keeps pages.back() valid; with no groups the result is a single
  // empty page.
  std::vector<std::vector<HelpLine>> pages(1);
  for (const HelpGroup& group : groups) {
    bool first = true;
    for (const HelpEntry& entry : group.entries) {
      std::vector<HelpLine> lines;
      const std::string keys = entry.keys;
      const std::string text = entry.text;
      // The text column is 11 or one past the keys, whichever is further right.
      const size_t column = std::max<size_t>(kHelpKeyColumns, keys.size() + 1);
      if (column + text.size() <= static_cast<size_t>(kHelpColumns)) {
        lines.push_back({HelpLine::kEntry, keys, text, static_cast<int>(column)});
      } else {
        // Keys too long for their column get a line of their own.
        const bool own = keys.size() >= static_cast<size_t>(kHelpKeyColumns);
        if (own) lines.push_back({HelpLine::kEntry, keys, "", kHelpKeyColumns});
        // Wrapped lines start at column 11 in the 29 columns left; only the first carries the
        // keys, unless the keys already have a line of their own.
        const auto wrapped = Wrap(text, kHelpColumns - kHelpKeyColumns);
        for (size_t i = 0; i < wrapped.size(); ++i) {
          lines.push_back(
              {HelpLine::kEntry, i == 0 && !own ? keys : "", wrapped[i], kHelpKeyColumns});
        }
      }
      // A heading (after a blank line, unless it starts the page) before the group's first
      // entry, and again before its first entry on a new page.
      const bool gap = first && !pages.back().empty();
      // The entry's lines, its heading and the blank before it are measured together, so a heading
      // never ends a page and an entry's lines never split across pages.
      const size_t needed = lines.size() + (first ? 1 : 0) + (gap ? 1 : 0);
      bool heading = first;
      // On overflow a fresh, empty page starts, and the heading repeats at its top with no blank
      // line before it.
      if (pages.back().size() + needed > static_cast<size_t>(kHelpPageLines)) {
        pages.emplace_back();
        heading = true;
      }
      if (heading) {
        if (!pages.back().empty()) pages.back().push_back({HelpLine::kEntry, "", "", 0});
        // The title goes in text at column 0, plain for the group's first entry and, for example,
        // "Display (more)" on a continued page.
        pages.back().push_back(
            {HelpLine::kHeading, "",
             first ? std::string(group.title) : group.title + std::string(" (more)"), 0});
        first = false;
      }
      for (HelpLine& line : lines) pages.back().push_back(std::move(line));
    }
  }
  return pages;
}

}  // namespace

std::span<const HelpGroup> KeyHelpGroups() {
  return kGroups;
}

// The key pages stop before the Watching group, which TopicPages shows instead.
std::vector<std::vector<HelpLine>> HelpPages() {
  return LayOut(std::span(kGroups).first(kKeyPageGroups));
}

std::vector<TopicPage> TopicPages() {
  std::vector<TopicPage> pages;
  // Each page LayOut returns becomes its own TopicPage under the same title, so a long topic takes
  // several pages.
  auto add = [&pages](const char* title, std::span<const HelpGroup> groups) {
    for (auto& lines : LayOut(groups)) pages.push_back({title, TopicPage::kText, std::move(lines)});
  };
  add("KELVO keys: watching", std::span(kGroups).subspan(kKeyPageGroups));
  // The colours page is drawn from its kind alone and holds no lines; it comes second, after the
  // watching keys.
  pages.push_back({"KELVO colours", TopicPage::kColours, {}});
  add("KELVO the value table", kValueTablePage);
  add("KELVO Shift keys by mode", kShiftKeysPage);
  add("KELVO files", kFilesPage);
  return pages;
}

// Lays out every page again on each call, and HandleHelpKey calls it for every key.
int HelpPageCount() {
  return static_cast<int>(HelpPages().size() + TopicPages().size());
}

bool IsHelpKey(const KeyEvent& key) {
  return key.extended && key.code == key::kF1;
}

void HandleHelpKey(HelpState& help, const KeyEvent& key) {
  const int count = HelpPageCount();
  const bool next = key.extended && (key.code == key::kF1 || key.code == key::kPageDown ||
                                     key.code == key::kDown || key.code == key::kRight);
  const bool previous =
      key.extended && (key.code == key::kPageUp || key.code == key::kUp || key.code == key::kLeft);
  if (next) {
    // Pages wrap both ways: with 12 pages, next from 11 gives 0, and previous from 0 gives (0 + 12
    // - 1) % 12 = 11.
    help.page = (help.page + 1) % count;
  } else if (previous) {
    help.page = (help.page + count - 1) % count;
  } else {
    // Any other key closes the help and leaves the page at 0.
    help.open = false;
    help.page = 0;
  }
}

}  // namespace kelvo

// The key help, the reference card docs/keys.md and the key map name the same keys: a key added
// to the key map and missing from the help or the card fails here, as does a group of the help
// that the card groups differently. And the help's pages fit the screen and page as documented.
#include "editor/key_help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "editor/key_map.h"
#include "platform/key_script.h"

namespace kelvo {
namespace {

using KeyId = std::tuple<uint16_t, bool, bool>;  // code, extended, shift

// Keys of the window itself, never typed into the program.
const std::set<std::string> kWindowKeys = {"F11", "Alt+Enter"};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The keys one token of the help or the card names: "a", "Shift+Up", "Ctrl+Z", "0..9".
std::vector<KeyId> KeysOf(const std::string& token) {
  std::vector<KeyId> keys;
  // A four-character token with ".." in the middle is a range of characters: "0..9" gives the ten
  // keys '0' to '9', none extended or shifted, without going through the key-script parser.
  if (token.size() == 4 && token.substr(1, 2) == "..") {
    for (char c = token[0]; c <= token[3]; ++c) keys.emplace_back(c, false, false);
    return keys;
  }
  std::string script = token;
  // The help and the card spell Shift out, while the key-script parser takes "S+": "Shift+Up"
  // becomes "S+Up". Other tokens, such as "Ctrl+Z", are parsed as written.
  if (script.rfind("Shift+", 0) == 0) script = "S+" + script.substr(6);
  std::vector<ScriptStep> steps;
  std::string error;
  EXPECT_TRUE(ParseKeyScript(script, steps, &error)) << token << ": " << error;
  for (const ScriptStep& step : steps) {
    // Shift counts only for the extended keys.
    for (int32_t i = 0; i < step.repeat; ++i) {
      // A step parsed with a repeat adds its key once per repeat, so such a token would be
      // reported twice by the first test.
      keys.emplace_back(step.code, step.extended, step.extended && step.shift);
    }
  }
  return keys;
}

// Index i of the extended table is code kFirstExtended + i, and its plain and shifted bindings
// count as two keys. Index i of the character table is code kFirstCharacter + i, never shifted. A
// null entry has no command and adds nothing.
std::set<KeyId> KeyMapKeys() {
  std::set<KeyId> keys;
  const auto& extended = ExtendedKeyTable();
  for (size_t i = 0; i < extended.size(); ++i) {
    const auto code = static_cast<uint16_t>(key::kFirstExtended + i);
    if (extended[i].plain != nullptr) keys.emplace(code, true, false);
    if (extended[i].shifted != nullptr) keys.emplace(code, true, true);
  }
  const auto& characters = CharacterKeyTable();
  for (size_t i = 0; i < characters.size(); ++i) {
    if (characters[i] != nullptr) {
      keys.emplace(static_cast<uint16_t>(key::kFirstCharacter + i), false, false);
    }
  }
  return keys;
}

// "## Title" -> the key tokens of the first column of its "| Key |" tables.
std::vector<std::pair<std::string, std::vector<std::string>>> CardGroups() {
  // If docs/keys.md is missing, the expectation fails, no groups are read, and the group count
  // check in the card test fails too.
  std::ifstream in(std::string(KELVO_SOURCE_DIR) + "/docs/keys.md");
  EXPECT_TRUE(in.good());
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  bool keyTable = false;
  for (std::string line; std::getline(in, line);) {
    // Each "## " heading opens a new group and ends any table in progress. Rows before the first
    // heading are dropped by the groups.empty() check.
    if (line.rfind("## ", 0) == 0) {
      groups.emplace_back(line.substr(3), std::vector<std::string>{});
      keyTable = false;
      continue;
    }
    // Only tables whose header starts "| Key |" collect keys. Their "|---" separator is skipped,
    // and any line not starting "| " ends the table.
    if (line.rfind("| Key |", 0) == 0) {
      keyTable = true;
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| ", 0) != 0) {
      keyTable = false;
      continue;
    }
    if (!keyTable || groups.empty()) continue;
    // The first cell runs from column 2 to the first " | ". If a row has none, find gives npos and
    // the cell takes the rest of the line.
    std::string cell = line.substr(2, line.find(" | ", 2) - 2);
    std::string plain;
    for (size_t i = 0; i < cell.size(); ++i) {
      if (cell[i] == '`') continue;
      // Backticks are dropped and the escaped bar keeps only its "|". So a cell holding "`\|`"
      // yields the token "|", and "`a` `A`" yields two tokens.
      if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') continue;  // "\|"
      plain += cell[i];
    }
    for (const std::string& word : Words(plain)) groups.back().second.push_back(word);
  }
  return groups;
}

// Every key the help names, other than the window's own, must appear once. The expected set is the
// key map's bound keys plus keys the program handles outside the map, and the two sets must match
// in both directions.
TEST(KeyHelp, NamesEveryKeyOfTheKeyMapAndTheProgramsOwn) {
  std::set<KeyId> help;
  for (const HelpGroup& group : KeyHelpGroups()) {
    for (const HelpEntry& entry : group.entries) {
      for (const std::string& token : Words(entry.keys)) {
        if (kWindowKeys.count(token) != 0) continue;
        for (const KeyId& key : KeysOf(token)) {
          EXPECT_TRUE(help.insert(key).second) << token << " is in the help twice";
        }
      }
    }
  }
  std::set<KeyId> expected = KeyMapKeys();
  for (const char* own :
       {"Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "F1", "F2", "F5", "F6", "Ctrl+PgDn", "Ctrl+PgUp"}) {
    for (const KeyId& key : KeysOf(own)) expected.insert(key);
  }
  for (const KeyId& key : expected) {
    EXPECT_EQ(help.count(key), 1u)
        << "missing from the help: code " << std::get<0>(key)
        << (std::get<1>(key) ? " (extended)" : "") << (std::get<2>(key) ? " with Shift" : "");
  }
  for (const KeyId& key : help) {
    EXPECT_EQ(expected.count(key), 1u)
        << "the help names a key without a command: code " << std::get<0>(key);
  }
}

// Groups are matched by position: the same count, the same titles in the same order, and the same
// tokens compared as text. Window keys are not skipped here, and "S+Up" on one side would not
// match "Shift+Up" on the other.
TEST(KeyHelp, TheReferenceCardHasTheSameGroupsAndKeys) {
  const auto card = CardGroups();
  const auto groups = KeyHelpGroups();
  ASSERT_EQ(card.size(), groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(groups[g].title);
    EXPECT_EQ(card[g].first, groups[g].title);
    std::multiset<std::string> help;
    for (const HelpEntry& entry : groups[g].entries) {
      for (const std::string& token : Words(entry.keys)) help.insert(token);
    }
    // Multisets make a token listed twice on one side and once on the other fail, while the order
    // within a group doesn't matter.
    const std::multiset<std::string> documented(card[g].second.begin(), card[g].second.end());
    EXPECT_EQ(documented, help);
  }
}

TEST(KeyHelp, PagesFitTheScreenAndPageBothWays) {
  auto pages = HelpPages();
  ASSERT_GE(pages.size(), 2u);
  std::set<std::string> titles;
  // Topic titles must be unique and no wider than the screen. Only text topics join the key pages
  // for the line checks below.
  for (const TopicPage& topic : TopicPages()) {
    EXPECT_TRUE(titles.insert(topic.title).second) << topic.title << " takes more than a page";
    EXPECT_LE(topic.title.size(), static_cast<size_t>(kHelpColumns));
    if (topic.kind == TopicPage::kText) pages.push_back(topic.lines);
  }
  for (const auto& page : pages) {
    EXPECT_LE(page.size(), static_cast<size_t>(kHelpPageLines));
    EXPECT_NE(page.back().kind, HelpLine::kHeading);
    for (const HelpLine& line : page) {
      // Each line's text, starting at textColumn, must end within kHelpColumns. Where a line has
      // both keys and text, the text must start after the keys end, so at least one column
      // separates them.
      EXPECT_LE(line.text.size() + static_cast<size_t>(line.textColumn),
                static_cast<size_t>(kHelpColumns))
          << line.text;
      if (!line.text.empty() && !line.keys.empty()) {
        EXPECT_GT(line.textColumn, static_cast<int>(line.keys.size())) << line.keys;
      }
      EXPECT_LE(line.keys.size(), static_cast<size_t>(kHelpColumns));
    }
  }
  // Paging runs over the key pages and the topic pages after them.
  const int last = HelpPageCount() - 1;
  // The page count covers every topic page, text or not, after the key pages.
  EXPECT_EQ(last + 1, static_cast<int>(HelpPages().size() + TopicPages().size()));
  struct Case {
    KeyEvent key;
    int from;
    bool open;
    int to;
  };
  // Each case opens the help on page `from`, sends one key and expects the open flag and page.
  // Right on the last page wraps to 0 and Up on page 0 wraps to last. F5, Escape, D, Home and
  // Ctrl+Z close the help with page 0.
  const Case cases[] = {
      {{key::kF1, true, false}, 0, true, 1},     {{key::kPageDown, true, false}, 0, true, 1},
      {{key::kDown, true, true}, 0, true, 1},    {{key::kRight, true, false}, last, true, 0},
      {{key::kPageUp, true, false}, 1, true, 0}, {{key::kUp, true, false}, 0, true, last},
      {{key::kF1, true, false}, 4, true, 5},     {{key::kF5, true, false}, 2, false, 0},
      {{key::kLeft, true, false}, 1, true, 0},   {{key::kEscape, false, false}, 1, false, 0},
      {{'D', false, false}, 0, false, 0},        {{key::kHome, true, false}, 1, false, 0},
      {{key::kCtrlZ, true, false}, 0, false, 0},
  };
  for (const Case& c : cases) {
    HelpState help{true, c.from};
    HandleHelpKey(help, c.key);
    EXPECT_EQ(help.open, c.open) << c.key.code;
    EXPECT_EQ(help.page, c.to) << c.key.code;
  }
}

}  // namespace
}  // namespace kelvo

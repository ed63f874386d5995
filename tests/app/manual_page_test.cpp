// The manual page and the command line's own texts tell of the same options.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "app/command_line.h"
#include "app/program.h"

namespace kelvo {
namespace {

const std::string kPage = std::string(KELVO_SOURCE_DIR) + "/docs/kelvo.1";

std::string ReadAll(const std::string& path) {
  return testing::ReadWholeFile(path);
}

std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// "--name value" of each option, as --help lists them: two spaces, the option, its value.
std::vector<std::string> HelpOptions() {
  std::vector<std::string> options;
  std::istringstream lines(UsageText());
  const std::regex option(R"(^  (--[a-z-]+)( [A-Z]+)?( |$).*)");
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, option))
      options.push_back(Lower(match[1].str() + match[2].str()));
  }
  return options;
}

// The same from the page's OPTIONS section: the tag line after each .TP.
std::vector<std::string> PageOptions(const std::string& page) {
  std::vector<std::string> options;
  std::istringstream lines(page);
  const std::regex tag(R"re(^\.BI? ((?:\\-)+[a-z\\-]+)(?: " ([a-z]+)")?$)re");
  std::smatch match;
  bool inOptions = false;
  bool afterTP = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (inOptions && afterTP && std::regex_match(line, match, tag)) {
      std::string name = std::regex_replace(match[1].str(), std::regex(R"(\\-)"), "-");
      if (match[2].matched) name += " " + match[2].str();
      options.push_back(name);
    }
    afterTP = line == ".TP";
  }
  return options;
}

TEST(ManualPage, ListsTheOptionsOfHelpInTheirOrder) {
  const std::string page = ReadAll(kPage);
  ASSERT_FALSE(page.empty()) << kPage;
  const std::vector<std::string> help = HelpOptions();
  EXPECT_GE(help.size(), 10u);
  EXPECT_EQ(PageOptions(page), help);
}

TEST(ManualPage, NamesTheProgramsVersion) {
  const std::string page = ReadAll(kPage);
  EXPECT_TRUE(page.starts_with(".TH KELVO 1 ")) << page.substr(0, 40);
  EXPECT_NE(page.substr(0, page.find('\n')).find("\"kelvo " KELVO_VERSION "\""), std::string::npos)
      << "the page's .TH line still names an older version";
}

TEST(ManualPage, AnUnknownOptionIsAnsweredWithEveryOption) {
  const char* const words[] = {"kelvo", "--frobnicate"};
  CommandLine line;
  std::string error;
  ASSERT_FALSE(ParseCommandLine(2, words, line, &error));
  const std::string lead = "the options are: ";
  ASSERT_NE(error.find(lead), std::string::npos) << error;
  std::vector<std::string> named;
  std::istringstream list(error.substr(error.find(lead) + lead.size()));
  for (std::string item; std::getline(list, item, ',');) {
    std::istringstream fields(item);
    std::string name;
    fields >> name;
    named.push_back(name);
  }
  std::vector<std::string> help;
  for (const std::string& option : HelpOptions())
    help.push_back(option.substr(0, option.find(' ')));
  EXPECT_EQ(named, help);
}

// Where a user first looks, each names the key help and the installed reference card.
TEST(ManualPage, BannerHelpAndPageNameF1AndTheReferenceCard) {
  for (const std::string& text : {BannerText(), UsageText(), ReadAll(kPage)}) {
    EXPECT_NE(text.find("F1"), std::string::npos) << text;
    // Where make install puts it: docs/ keeps its place beside the README.
    EXPECT_NE(text.find("share/doc/kelvo/docs/keys.md"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kelvo

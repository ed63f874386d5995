// The README is the front door to docs/: every relative link of the README and of the documents
// in docs/ finds its file in the source tree, and a link to a heading finds the heading. (The
// install test checks the same links where make install puts the documents.)
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The anchors a Markdown viewer gives the headings: lower case, punctuation dropped, spaces
// as dashes.
std::set<std::string> Anchors(const std::string& text) {
  std::set<std::string> anchors;
  std::istringstream lines(text);
  bool fenced = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("```")) fenced = !fenced;
    if (fenced || !line.starts_with("#")) continue;
    const size_t start = line.find_first_not_of('#');
    std::string anchor;
    for (const char c : line.substr(start)) {
      const auto u = static_cast<unsigned char>(c);
      if (std::isalnum(u) || c == '-' || c == '_') {
        anchor += static_cast<char>(std::tolower(u));
      } else if (c == ' ') {
        anchor += '-';
      }
    }
    anchors.insert(anchor.substr(anchor.find_first_not_of('-')));
  }
  return anchors;
}

TEST(DocumentLinks, EveryRelativeLinkOfTheReadmeAndDocsResolvesInTheSourceTree) {
  const fs::path root = KELVO_SOURCE_DIR;
  std::vector<fs::path> documents = {root / "README.md"};
  for (const auto& entry : fs::directory_iterator(root / "docs")) {
    if (entry.path().extension() == ".md") documents.push_back(entry.path());
  }
  const std::regex link(R"(\]\(([^)\s]+)\))");
  int checked = 0;
  for (const fs::path& document : documents) {
    const std::string text = ReadText(document);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), link);
         it != std::sregex_iterator(); ++it) {
      const std::string target = (*it)[1].str();
      if (target.find("://") != std::string::npos || target.starts_with("mailto:")) continue;
      const size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path resolved = file.empty() ? document : document.parent_path() / file;
      ++checked;
      EXPECT_TRUE(fs::exists(resolved))
          << fs::relative(document, root) << " links to " << target << ", which is not there";
      if (hash != std::string::npos && resolved.extension() == ".md" && fs::exists(resolved)) {
        EXPECT_EQ(Anchors(ReadText(resolved)).count(target.substr(hash + 1)), 1u)
            << fs::relative(document, root) << " links to " << target << ", a heading not there";
      }
    }
  }
  EXPECT_GE(checked, 20) << "the README links every document";
}

}  // namespace
}  // namespace kelvo

// The sysop's documents hold together: every link between README.md,
// ARCHITECTURE.md and doc/*.md leads to a file that is there and, with a
// "#part", to a heading of that file (named as a Markdown viewer names it:
// lower case, blanks as hyphens, punctuation left out), and README's "Further
// reading" names every document of doc/.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vellomar {

namespace {

namespace fs = std::filesystem;

const fs::path kSource = SOURCE_DIR;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The documents, as paths from the top of the source tree.
std::vector<fs::path> Documents() {
  std::vector<fs::path> documents = {"README.md", "ARCHITECTURE.md"};
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "doc"))
    if (entry.path().extension() == ".md") documents.push_back(fs::relative(entry.path(), kSource));
  return documents;
}

// The anchor a heading's text gets.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) {
      anchor += static_cast<char>(std::tolower(c));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// The anchors of a document's headings (those outside fenced blocks).
std::set<std::string> Anchors(const fs::path& document) {
  std::set<std::string> anchors;
  std::istringstream in(ReadText(kSource / document));
  bool fenced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) fenced = !fenced;
    if (fenced || line.empty() || line[0] != '#') continue;
    const size_t text = line.find_first_not_of('#');
    if (text == std::string::npos || line[text] != ' ') continue;
    anchors.insert(Anchor(line.substr(text + 1)));
  }
  return anchors;
}

TEST(DocumentLinksTest, EveryLinkLeadsToAFileAndAHeadingThatAreThere) {
  static const std::regex kLink(R"(\]\(([^)\s]+)\))");
  size_t links = 0;
  for (const fs::path& document : Documents()) {
    const std::string text = ReadText(kSource / document);
    for (std::sregex_iterator it(text.begin(), text.end(), kLink), end; it != end; ++it) {
      const std::string link = (*it)[1];
      if (link.rfind("http://", 0) == 0 || link.rfind("https://", 0) == 0) continue;
      ++links;
      const size_t hash = link.find('#');
      const std::string file = link.substr(0, hash);
      const fs::path target = file.empty() ? document : (document.parent_path() / file).lexically_normal();
      ASSERT_TRUE(fs::exists(kSource / target)) << document << " links to " << link << ", which is not there";
      if (hash == std::string::npos || target.extension() != ".md") continue;
      const std::string anchor = link.substr(hash + 1);
      EXPECT_EQ(Anchors(target).count(anchor), 1u) << document << " links to " << link << ", but " << target
                                                  << " has no such heading";
    }
  }
  EXPECT_GE(links, 30u) << "the documents link to one another";
}

TEST(DocumentLinksTest, FurtherReadingNamesEveryDocument) {
  const std::string readme = ReadText(kSource / "README.md");
  const size_t section = readme.find("\n## Further reading\n");
  ASSERT_NE(section, std::string::npos) << "README.md has no \"Further reading\"";
  const std::string further = readme.substr(section);
  for (const fs::path& document : Documents()) {
    if (document == "README.md") continue;
    EXPECT_NE(further.find("](" + document.generic_string() + ")"), std::string::npos)
        << "README's \"Further reading\" does not name " << document;
  }
}

}  // namespace

}  // namespace vellomar

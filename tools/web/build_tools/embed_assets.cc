// Build step of vellomar-web: the page's files as a C++ source, so that the
// program serves them from its own binary (nothing to install beside it).
//
//   web_embed_assets OUT.cc URL-PATH FILE [URL-PATH FILE]...
//
// The source defines web::FindAsset (tools/web/assets.h).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string TypeOf(const std::string& path) {
  auto ends = [&](const char* e) {
    std::string s = e;
    return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".ico")) return "image/x-icon";
  return "application/octet-stream";
}

}  // namespace

int main(int argc, char** argv) {
  // Complete pairs make argc even: the program, OUT.cc and one pair are 4.
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: web_embed_assets OUT.cc URL-PATH FILE...\n");
    return 1;
  }
  std::string out = "// Made by web_embed_assets at build time: the page's files.\n"
                    "#include \"tools/web/assets.h\"\n\n#include <cstring>\n\nnamespace web {\nnamespace {\n";
  std::string table = "const Asset kAssets[] = {\n";
  for (int i = 2; i + 1 < argc; i += 2) {
    std::ifstream in(argv[i + 1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "web_embed_assets: cannot read %s\n", argv[i + 1]);
      return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // i steps by two from 2, so the arrays are kFile1, kFile2 and so on.
    const std::string name = "kFile" + std::to_string(i / 2);
    out += "const unsigned char " + name + "[] = {";
    for (size_t k = 0; k < bytes.size(); ++k) {
      if (k % 24 == 0) out += "\n";
      out += std::to_string(bytes[k]) + ",";
    }
    // The closing 0 gives an empty file's array an element, as C++ allows no array of size zero;
    // the size in the table does not count it.
    out += "0};\n";
    table += "    {\"" + std::string(argv[i]) + "\", \"" + TypeOf(argv[i]) + "\", " + name + ", " +
             std::to_string(bytes.size()) + "},\n";
  }
  out += table + "};\n}  // namespace\n\n"
         "const Asset* FindAsset(const std::string& path) {\n"
         "  for (const Asset& a : kAssets)\n"
         "    if (path == a.path) return &a;\n"
         "  return nullptr;\n}\n\n}  // namespace web\n";
  // Opened only after every input was read, so an unreadable file leaves the old output as it was.
  std::ofstream o(argv[1], std::ios::trunc);
  o << out;
  return o.good() ? 0 : 1;
}

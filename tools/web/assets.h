// The page of the web seat (HTML, scripts, style, the code page 437 font), built
// into the program by build_tools/embed_assets.cc.
#pragma once

#include <cstddef>
#include <string>

namespace web {

struct Asset {
  const char* path;  // as asked for, "/app.js"
  const char* type;  // the Content-Type
  const unsigned char* data;
  size_t size;
};

// The file served at `path`, or null.
const Asset* FindAsset(const std::string& path);

}  // namespace web

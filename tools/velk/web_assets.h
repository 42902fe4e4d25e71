// The page's files (tools/velk/web/), compiled into velk so that the desk needs no installed
// folder and nothing from the network.
#ifndef VELK_TOOLS_VELK_WEB_ASSETS_H
#define VELK_TOOLS_VELK_WEB_ASSETS_H

#include <string_view>
#include <vector>

namespace velk::serve {

struct Asset {
  std::string_view path;     // the URL path ("/", "/desk.js")
  std::string_view type;     // its content type
  std::string_view content;  // the file's bytes
};

// Every file of the page (made at build time from tools/velk/web/).
const std::vector<Asset>& web_assets();

}  // namespace velk::serve

#endif  // VELK_TOOLS_VELK_WEB_ASSETS_H

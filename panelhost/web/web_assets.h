// The page's files (panelhost/web/assets/), embedded into the program when
// it is built (embed_assets.cmake), so that the panel needs nothing from
// the file system at run time and can serve nothing else from it.
//
// Threads: constant data.
#ifndef PANELHOST_WEB_WEB_ASSETS_H
#define PANELHOST_WEB_WEB_ASSETS_H

#include <cstddef>
#include <string>

namespace panelhost::web {

struct WebAsset {
    const char* name;         // the file's name: "index.html", "panel.js"
    const char* contentType;  // from its extension
    const unsigned char* data;
    std::size_t size;

    std::string text() const { return std::string(reinterpret_cast<const char*>(data), size); }
};

// The asset of that name; null when there is none.
const WebAsset* findWebAsset(const std::string& name);

}  // namespace panelhost::web

#endif

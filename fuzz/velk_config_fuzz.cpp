// Feeds arbitrary bytes to the configuration store as a document file, then
// opens documents from it by name and walks every child.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "velk_config.h"

namespace {

std::string folderPath;

void removeFolder() {
    ::unlink((folderPath + "/fuzz.xml").c_str());
    ::rmdir(folderPath.c_str());
}

std::string folder() {
    static const std::string made = [] {
        char pattern[] = "/tmp/deckcue-config-fuzz-XXXXXX";
        const char* path = ::mkdtemp(pattern);
        if (path == nullptr) std::abort();
        ::unsetenv("CC_ROOT");
        ::unsetenv("CC_SYSTEM");
        ::setenv("VELK_CONFIG_DIR", path, 1);
        folderPath = path;
        std::atexit(removeFolder);
        return folderPath;
    }();
    return made;
}

std::vector<std::string> walk(velk_config& document) {
    std::vector<std::string> ids;
    (void)document.attr("id");
    (void)document.attr("composite");
    (void)document.attr("");
    while (document.isChildValid()) {
        ids.push_back(document.childAttr("id").toStdString());
        (void)document.childAttr("instance");
        (void)document.childAttr("value");
        document.nextChild();
    }
    (void)document.nextChild();
    (void)document.childAttr("id");
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/fuzz.xml";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The root element, and each child of it opened again by its id.
    velk_config root("fuzz");
    const std::vector<std::string> ids = walk(root);
    for (std::size_t i = 0; i < ids.size() && i < 8; ++i) {
        velk_config element(velk_string("fuzz." + ids[i]));
        walk(element);
    }
    for (const char* name : {"fuzz.", "fuzz.a", "fuzz.a.b", "missing.a"}) {
        velk_config element(name);
        walk(element);
    }
    // The input's first line as a document name: outside text that must never
    // reach a file outside the folder.
    const std::string text(reinterpret_cast<const char*>(data), size);
    velk_config named(velk_string(text.substr(0, text.find('\n'))));
    walk(named);
    return 0;
}

// Stand-in for the maker's configuration-document library.
// Built as a shared library of its own, as the maker ships it.
//
// The document store:
//   - Folder: the one named by VELK_CONFIG_DIR when it is set and non-empty,
//     an override used as it stands. Otherwise the facility's configuration
//     root, found as the plug-in's log finds it: CC_ROOT\CC_SYSTEM\config
//     when both are set and non-empty; else "ConfigPath" of section "Config"
//     in the initialisation file c:\velk_config.ini; else WINDIR. The root is
//     a Windows-style path, read where the Windows calls read it (on POSIX,
//     backslashes as slashes and drive letters under VELK_DRIVE_C, see
//     winapi.h). With none of these, every document is invalid.
//   - A document name "F.K" (split at the first ".") is the first element
//     directly under the root element of F.xml whose attribute "id" equals K
//     exactly. A name with no "." is the root element of F.xml.
//   - A missing file, a file that does not parse, or no such element gives a
//     document that is not valid.
//   - attr(name) reads the element's attribute; the children are its child
//     elements in document order, whatever their tag names (text and
//     comments are skipped).
// Every document is read afresh when it is opened, and so are the variables
// and the initialisation file that name its folder; nothing is cached.
#ifndef VELK_CONFIG_H
#define VELK_CONFIG_H

#include <memory>

#include "velk_string.h"

// Linked in statically (VELK_CONFIG_STATIC, set by its build), the library
// exports nothing, so that a DLL linking it exports only its own names. As
// a DLL of its own, it exports its classes when built (velk_config_EXPORTS,
// CMake's mark of a shared library's own sources) and its users import them.
#if defined(VELK_CONFIG_STATIC)
#define VELK_CONFIG_API
#elif defined(_WIN32) && defined(velk_config_EXPORTS)
#define VELK_CONFIG_API __declspec(dllexport)
#elif defined(_WIN32)
#define VELK_CONFIG_API __declspec(dllimport)
#else
#define VELK_CONFIG_API __attribute__((visibility("default")))
#endif

class VELK_CONFIG_API velk_config {
public:
    // Opens the named document; the current child is then its first child
    // element, if it has one.
    explicit velk_config(const velk_string& documentName);
    ~velk_config();
    velk_config(const velk_config&) = delete;
    velk_config& operator=(const velk_config&) = delete;

    // True when the document exists and could be read.
    bool isValid() const;
    // The named attribute of the document's element; empty when absent.
    velk_string attr(const velk_string& name) const;
    // True while there is a current child.
    bool isChildValid() const;
    // The named attribute of the current child; empty when absent or when
    // there is no current child.
    velk_string childAttr(const velk_string& name) const;
    // Makes the next child current; returns whether there is one.
    bool nextChild();

private:
    struct Document;
    std::unique_ptr<Document> document_;
};

#endif

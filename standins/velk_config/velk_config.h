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
//   - Only a regular file of at most velk_config_default_size_limit bytes is
//     read. A folder, a FIFO or a device at the path (never opened, so a
//     FIFO cannot stop the caller), a larger file, a file that cannot be
//     read and memory running out while reading or parsing give a document
//     that is not valid, and say so on the debugger output with the
//     document's name and the file's path. A missing file says nothing.
//   - attr(name) reads the element's attribute; the children are its child
//     elements in document order, whatever their tag names (text and
//     comments are skipped).
// Every document opened sees its file as it is now, and the variables and
// the initialisation file that name its folder as they are now, except
// inside a velk_config_scope (below). A file is parsed once and kept: it is
// read and parsed again only when it has changed, which its size, identity
// and times tell, and for a file changed within a tick of the file
// system's clock of its reading (the same size rewritten in place at once)
// its bytes. A thousand documents of one file open in the time of one
// parse.
#ifndef VELK_CONFIG_H
#define VELK_CONFIG_H

#include <cstddef>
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

// The largest document file that is read: 64 MiB, far above any facility's
// documents and well inside what a 32-bit process can parse.
constexpr std::size_t velk_config_default_size_limit = 64u * 1024u * 1024u;

// While one lives, the documents its thread opens read each file once: the
// first opening reads the folder's variables and the file, and every later
// one in the scope shares what that found (or that the file could not be
// used, said once). For a task that opens several documents of one file and
// must see them as one reading of it. A scope made while another is open on
// the thread does nothing; the next scope sees the files as they are then. Documents opened in
// a scope stay valid after it ends.
class VELK_CONFIG_API velk_config_scope {
public:
    velk_config_scope() noexcept;
    ~velk_config_scope();
    velk_config_scope(const velk_config_scope&) = delete;
    velk_config_scope& operator=(const velk_config_scope&) = delete;

    // What the scope has read; the library's own.
    struct Files;

private:
    std::unique_ptr<Files> files_;  // null when another scope is open
};

#endif

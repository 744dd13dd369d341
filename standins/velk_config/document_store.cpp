#include "document_store.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "document_file.h"
#include "document_folder.h"
#include "file_stamp.h"
#include "velk_config.h"
#include "velk_config_testing.h"
#include "winapi.h"

// What one scope has read: the folder, found once, and every file asked for
// with what came of it (null: not usable, already said).
struct velk_config_scope::Files {
    struct Entry {
        std::string path;
        std::shared_ptr<const velk_config_internal::ParsedFile> file;
    };
    bool folderKnown = false;
    std::string folder;
    std::vector<Entry> entries;
};

namespace velk_config_internal {
namespace {

std::atomic<std::size_t> sizeLimit{velk_config_default_size_limit};

// The scope each thread has open, at most one a thread. A locked table
// rather than thread-local storage: this library is loaded and unloaded
// with the plug-in, and the address sanitizer's runtime of Debian's GCC 12
// misreads the size of a dynamically loaded library's thread-local block
// (taking a 16-byte-aligned malloc block for an old glibc's header), which
// crashes its leak check at exit. Few threads open scopes, so a short list
// serves.
class OpenScopes {
public:
    velk_config_scope::Files* current() {
        const std::lock_guard<std::mutex> guard(lock_);
        for (const Entry& entry : entries_) {
            if (entry.thread == std::this_thread::get_id()) return entry.files;
        }
        return nullptr;
    }
    // False when the thread already has one open, or there is no memory to note it.
    bool open(velk_config_scope::Files* files) noexcept {
        const std::lock_guard<std::mutex> guard(lock_);
        for (const Entry& entry : entries_) {
            if (entry.thread == std::this_thread::get_id()) return false;
        }
        try {
            entries_.push_back({std::this_thread::get_id(), files});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void close(const velk_config_scope::Files* files) noexcept {
        const std::lock_guard<std::mutex> guard(lock_);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].files != files) continue;
            entries_[i] = entries_.back();
            entries_.pop_back();
            return;
        }
    }

private:
    struct Entry {
        std::thread::id thread;
        velk_config_scope::Files* files;
    };
    std::mutex lock_;
    std::vector<Entry> entries_;
};

OpenScopes& openScopes() {
    static OpenScopes scopes;
    return scopes;
}

// Formatted on the stack: the message may have to tell of memory running out.
void say(const char* documentName, const char* format, ...) noexcept {
    char why[1536];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(why, sizeof why, format, arguments);
    va_end(arguments);
    sayNotRead(documentName, why);
}

// A count in decimal, for "%s": not every C runtime's printf takes "%llu".
// (Written out rather than with std::to_chars, whose table would be a
// unique symbol that keeps this library from ever being unloaded.)
struct Count {
    explicit Count(std::uint64_t n) {
        char reversed[24];
        std::size_t length = 0;
        do {
            reversed[length++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        for (std::size_t i = 0; i < length; ++i) text[i] = reversed[length - 1 - i];
        text[length] = '\0';
    }
    char text[24];
};

// What reading a file came to: the parsed file, or null; `keep` when that
// is what the file says (null for a file that does not parse), not a
// failure of the moment to be tried again at the next opening.
struct Reading {
    std::shared_ptr<const ParsedFile> file;
    bool keep = false;
};

std::atomic<std::size_t> parses{0};

Reading parse(DocumentFile& file, const std::string& path, const char* documentName) {
    // Not make_shared: its tag would be a unique symbol (see Count).
    std::shared_ptr<ParsedFile> parsed(new ParsedFile());
    parsed->text = std::move(file.bytes);
    ++parses;
    const pugi::xml_parse_result result = parsed->xml.load_buffer_inplace(parsed->text.get(), file.length);
    if (result.status == pugi::status_out_of_memory) {
        say(documentName, "out of memory parsing %s (%s bytes)", path.c_str(), Count(file.length).text);
        return Reading{};
    }
    // A file that does not parse is an invalid document, as it always was.
    const pugi::xml_node root = parsed->xml.document_element();
    if (!result || !root) return Reading{nullptr, true};
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        const pugi::xml_attribute id = n.attribute("id");
        if (id) parsed->firstById.emplace(id.value(), n);
    }
    return Reading{std::move(parsed), true};
}

// The file's bytes, or null having said why it cannot be used.
bool readWhole(const std::string& path, const char* documentName, std::size_t limit, DocumentFile& file) {
    file = readDocumentFile(path, limit);
    switch (file.outcome) {
    case DocumentFile::Outcome::read:
        return true;
    case DocumentFile::Outcome::missing:
        return false;
    case DocumentFile::Outcome::notRegular:
        say(documentName, "%s is not a regular file", path.c_str());
        return false;
    case DocumentFile::Outcome::tooLarge:
        say(documentName, "%s is too large (%s bytes; the limit is %s)", path.c_str(), Count(file.fileSize).text,
            Count(limit).text);
        return false;
    case DocumentFile::Outcome::outOfMemory:
        say(documentName, "out of memory reading %s (%s bytes)", path.c_str(), Count(file.fileSize).text);
        return false;
    case DocumentFile::Outcome::unreadable:
        say(documentName, "%s cannot be read: %s", path.c_str(), std::strerror(file.error));
        return false;
    }
    return false;
}

// What the process has parsed, by path, with the stamp of the file it was
// parsed from. A reading whose stamp cannot yet be trusted (settledAt) keeps
// the bytes it parsed, for the next opening to compare. The few files most
// recently opened are kept: a facility has two, a test run opens many
// folders one after another.
class ReadFiles {
public:
    // The kept reading of `path` when its stamp is `stamp` and settled.
    bool trusted(const std::string& path, const FileStamp& stamp, Reading& out) {
        const std::lock_guard<std::mutex> guard(lock_);
        Entry* entry = find(path);
        if (entry == nullptr || !entry->settled || entry->stamp != stamp) return false;
        out = entry->reading;
        return true;
    }
    // The kept reading of `path` when it was of these very bytes; it is
    // trusted on its stamp from now on if `settled`.
    bool confirmed(const std::string& path, const FileStamp& stamp, const char* bytes, std::size_t length,
                   bool settled, Reading& out) {
        const std::lock_guard<std::mutex> guard(lock_);
        Entry* entry = find(path);
        // A settled reading no longer has its bytes to compare.
        if (entry == nullptr || entry->settled || entry->bytes.size() != length ||
            std::memcmp(entry->bytes.data(), bytes, length) != 0) {
            return false;
        }
        entry->stamp = stamp;
        entry->settled = settled;
        if (settled) std::string().swap(entry->bytes);
        out = entry->reading;
        return true;
    }
    void keep(const std::string& path, const FileStamp& stamp, bool settled, std::string bytes, Reading reading) {
        const std::lock_guard<std::mutex> guard(lock_);
        Entry* entry = find(path);
        if (entry == nullptr) {
            if (entries_.size() == kMostFiles) entries_.pop_back();
            entries_.insert(entries_.begin(), Entry{path, {}, false, {}, {}});
            entry = &entries_.front();
        }
        entry->stamp = stamp;
        entry->settled = settled;
        entry->bytes = std::move(bytes);
        entry->reading = std::move(reading);
    }
    void forget(const std::string& path) {
        const std::lock_guard<std::mutex> guard(lock_);
        if (find(path) != nullptr) entries_.erase(entries_.begin());
    }

private:
    static constexpr std::size_t kMostFiles = 8;
    struct Entry {
        std::string path;
        FileStamp stamp;
        bool settled;
        std::string bytes;  // while not settled
        Reading reading;
    };
    // Moved to the front when found.
    Entry* find(const std::string& path) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].path != path) continue;
            if (i != 0) std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                                    entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return &entries_.front();
        }
        return nullptr;
    }
    std::mutex lock_;
    std::vector<Entry> entries_;
};

ReadFiles& readFiles() {
    static ReadFiles files;
    return files;
}

std::shared_ptr<const ParsedFile> readAndParse(const std::string& path, const char* documentName) {
    const std::size_t limit = sizeLimit.load();
    // The clock before the stamp: a change after this moment shows in the
    // stamp unless the file changed within a tick of it.
    const std::int64_t start = fileClockNs();
    const FileStamp stamp = stampOf(path);
    Reading reading;
    if (stamp.present && stamp.size <= limit && readFiles().trusted(path, stamp, reading)) return reading.file;

    DocumentFile file;
    if (!readWhole(path, documentName, limit, file)) {
        readFiles().forget(path);
        return nullptr;
    }
    const bool settled = settledAt(stamp, start);
    if (stamp.present &&
        readFiles().confirmed(path, stamp, file.bytes.get(), file.length, settled, reading)) {
        return reading.file;
    }
    // The parse works in the bytes: a copy for the comparison while one is needed.
    std::string bytes = settled ? std::string() : std::string(file.bytes.get(), file.length);
    reading = parse(file, path, documentName);
    if (reading.keep && stamp.present) readFiles().keep(path, stamp, settled, std::move(bytes), reading);
    return reading.file;
}

}  // namespace

std::shared_ptr<const ParsedFile> parsedFile(const std::string& file, const char* documentName) {
    velk_config_scope::Files* scope = openScopes().current();
    if (scope == nullptr) {
        const std::string folder = documentFolder();
        if (folder.empty()) return nullptr;
        return readAndParse(folder + file + ".xml", documentName);
    }
    if (!scope->folderKnown) {
        scope->folder = documentFolder();
        scope->folderKnown = true;
    }
    if (scope->folder.empty()) return nullptr;
    const std::string path = scope->folder + file + ".xml";
    for (const velk_config_scope::Files::Entry& entry : scope->entries) {
        if (entry.path == path) return entry.file;
    }
    std::shared_ptr<const ParsedFile> parsed = readAndParse(path, documentName);
    scope->entries.push_back({path, parsed});
    return parsed;
}

std::size_t filesParsed() noexcept { return parses.load(); }

void sayNotRead(const char* documentName, const char* why) noexcept {
    char text[2048];
    std::snprintf(text, sizeof text, "velk_config: document \"%s\" not read: %s\n",
                  documentName != nullptr ? documentName : "", why);
    OutputDebugStringA(text);
}

}  // namespace velk_config_internal

velk_config_scope::velk_config_scope() noexcept {
    // Without the memory for it, documents are read one by one as outside a scope.
    files_.reset(new (std::nothrow) Files());
    if (files_ != nullptr && !velk_config_internal::openScopes().open(files_.get())) files_.reset();
}

velk_config_scope::~velk_config_scope() {
    if (files_ != nullptr) velk_config_internal::openScopes().close(files_.get());
}

std::size_t velk_config_set_size_limit(std::size_t bytes) { return velk_config_internal::sizeLimit.exchange(bytes); }

long long (*velk_config_set_file_clock(long long (*clock)()))() {
    return velk_config_internal::replaceFileClock(clock);
}

std::size_t velk_config_files_parsed() { return velk_config_internal::filesParsed(); }

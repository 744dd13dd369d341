// The file a timeline picture goes to (--timeline FILE), written whole: the
// picture goes into a temporary file beside FILE, made when this is
// constructed, and is renamed over FILE once it is complete, so that a
// reader of FILE sees the old picture or the new one, never half of one.
//
// Made before a run, it tells at once whether FILE can be written there
// (the folder missing, not writable, FILE a folder), rather than after.
//
// Threads and ownership: one thread; owns the temporary file, which the
// destructor removes unless it was committed.
#ifndef PANELHOST_SCENARIO_TIMELINE_PICTURE_FILE_H
#define PANELHOST_SCENARIO_TIMELINE_PICTURE_FILE_H

#include <stdexcept>
#include <string>

namespace panelhost::scenario {

// "cannot write the timeline FILE: REASON".
class PictureFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PictureFile {
public:
    // Creates the temporary (a new file of its own, never one that was
    // there). Throws PictureFileError.
    explicit PictureFile(std::string path);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Writes `content` to the temporary and puts it in FILE's place. Once
    // only. Throws PictureFileError; FILE is then as it was.
    void commit(const std::string& content);

    const std::string& path() const { return path_; }

private:
    [[noreturn]] void fail(const std::string& reason) const;
    void discard();

    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
};

}  // namespace panelhost::scenario

#endif

// A file written only at its end, in whole buffers, with no buffer of its
// own: each write reaches the file at once, as one call where the system
// takes it whole, so lines of several writers sharing the file never
// interleave within a line.
#ifndef DECKCUE_SUPPORT_APPEND_FILE_H
#define DECKCUE_SUPPORT_APPEND_FILE_H

#include <cstddef>
#include <string>

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file at the native path for appending, making it when
    // missing. Only a regular file is kept open: a folder, a FIFO or a
    // device at the path leaves it closed, and the open never waits for a
    // FIFO's reader. On Windows in text mode: "\n" reaches the disk as CR LF.
    // An open file is closed first. False when it is not open.
    bool open(const std::string& nativePath);
    // Writes every byte at the current end of the file; false when not all
    // of them could be written (or the file is not open).
    bool write(const char* data, std::size_t size);
    void close();
    bool isOpen() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

#endif

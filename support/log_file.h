// The automatic's log file: one timestamped, flushed line per message.
#ifndef DECKCUE_SUPPORT_LOG_FILE_H
#define DECKCUE_SUPPORT_LOG_FILE_H

#include "platform/strings.h"
#include "support/append_file.h"

class LogFile {
public:
    LogFile();
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Builds the path, opens the file for appending and writes "Log opened".
    // Success shows only in opened(). A call while the log is open does
    // nothing.
    void openLog(const velk_string& name);
    // Root from configRoot() with "/" for "\" and cut before its first
    // "config"; then root + "logs/" + name, created if missing (one level);
    // the file is that folder + "/" + name + ".log". An empty name is "badlog".
    void buildLogPath(const velk_string& name);
    // Writes "dd/MM/yyyy hh:mm:ss.zzz " + message + "\n" when open, in one
    // write that reaches the file at once, and remembers that line in every
    // case. The message may be the last line itself. A null text is empty.
    void logWrite(const velk_string& message);
    void logWrite(const char* message);
    // The line of the last logWrite.
    velk_string lastLine() const;
    // The same line without the copy, for a caller that passes it straight
    // on; it is changed by the next logWrite and goes with the log.
    const velk_string& lastLineRef() const { return lastWritten; }
    // Writes "Log closed" and closes, when open. Run by the destructor.
    void closeLog();

    const velk_string& path() const { return logPath; }
    bool opened() const { return isOpen; }

private:
    // The stamp goes in first, then the caller's text, then the line end.
    void startLine();
    void finishLine();

    velk_string logPath;
    bool isOpen;
    // The line is built here, in the buffer the line before left, so a line
    // no longer than the longest so far costs no allocation.
    velk_string lastWritten;
    AppendFile file;
};

#endif

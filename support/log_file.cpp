#include "support/log_file.h"

#include <string>

#include "platform/os_calls.h"
#include "support/config_root.h"
#include "support/date_time.h"

LogFile::LogFile() : logPath(), isOpen(false), lastWritten(), logStream() {}

LogFile::~LogFile() {
    // Writing "Log closed" allocates; a failure must not escape a destructor.
    try {
        closeLog();
    } catch (...) {
    }
}

void LogFile::openLog(const velk_string& name) {
    // The log opens once; a second call while it is open would write a
    // second "Log opened" into the file already open.
    if (logStream.is_open()) return;
    logPath = "";
    isOpen = false;
    buildLogPath(name);
    // Appending, never truncating; text mode gives CR LF line ends where the
    // platform has them (Windows) and plain "\n" elsewhere.
    logStream.open(platform::nativePath(logPath.c_str()), std::ios::out | std::ios::app);
    if (logStream.is_open()) {
        logStream.clear();
    } else {
        logStream.setstate(std::ios::failbit);
    }
    isOpen = logStream.is_open();
    if (isOpen) logWrite("Log opened");
}

void LogFile::buildLogPath(const velk_string& name) {
    const velk_string logName = name != "" ? name : velk_string("badlog");
    velk_string root(configRoot());
    root.replace('\\', '/');
    const int config = root.find("config", 0, true);
    if (config >= 0) root = root.left(static_cast<unsigned>(config));

    const velk_string folder = root + "logs/" + logName;
    // Only this last level is made; a missing "logs" folder makes it fail,
    // and the open that follows fails with it.
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(folder.c_str(), nullptr);
    logPath = folder + "/" + logName + ".log";
}

void LogFile::logWrite(velk_string message) {
    // The line is built once, in lastWritten itself: its buffer, kept from
    // the line before, is already large enough for a typical line, so a
    // line costs no allocation of its own. The message is a copy of its own
    // (taken by value), so a message that is lastWritten survives this.
    lastWritten = velk_dateTime::now().toString(timestampFormat);
    lastWritten += message;
    lastWritten += "\n";
    if (isOpen) {
        // Through the stream in text mode as before, so "\n" still becomes
        // CR LF on disk where the platform has them (Windows).
        logStream.write(lastWritten.c_str(), static_cast<std::streamsize>(lastWritten.length()));
        logStream.flush();
    }
}

velk_string LogFile::lastLine() const { return lastWritten; }

void LogFile::closeLog() {
    if (!isOpen) return;
    logWrite("Log closed");
    logStream.close();
    isOpen = false;
}

#include "support/log_file.h"

#include <functional>

#include "platform/os_calls.h"
#include "support/config_root.h"
#include "support/log_stamp.h"

namespace {

// Whether `text` points into the characters of `line`, which the next line
// replaces.
bool pointsInto(const velk_string& line, const char* text) {
    const char* begin = line.c_str();
    const std::less_equal<const char*> notAfter;
    return notAfter(begin, text) && notAfter(text, begin + line.length());
}

}  // namespace

LogFile::LogFile() : logPath(), isOpen(false), lastWritten(), file() {}

LogFile::~LogFile() {
    // Writing "Log closed" may allocate; a failure must not escape a destructor.
    try {
        closeLog();
    } catch (...) {
    }
}

void LogFile::openLog(const velk_string& name) {
    // The log opens once; a second call while it is open would write a
    // second "Log opened" into the file already open.
    if (file.isOpen()) return;
    logPath = "";
    isOpen = false;
    buildLogPath(name);
    // Appending, never truncating.
    isOpen = file.open(platform::nativePath(logPath.c_str()));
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

void LogFile::logWrite(const velk_string& message) {
    if (&message == &lastWritten) {
        const velk_string copy(message);
        logWrite(copy);
        return;
    }
    startLine();
    lastWritten += message;
    finishLine();
}

void LogFile::logWrite(const char* message) {
    if (message != nullptr && pointsInto(lastWritten, message)) {
        const velk_string copy(message);
        logWrite(copy);
        return;
    }
    startLine();
    lastWritten += message;
    finishLine();
}

void LogFile::startLine() {
    const LogStamp stamp = LogStamp::now();
    lastWritten = stamp.c_str();
}

void LogFile::finishLine() {
    lastWritten += "\n";
    // A line the disk did not take is lost as a stream's would be; the
    // automatic goes on, and the line is still remembered.
    if (isOpen) file.write(lastWritten.c_str(), lastWritten.length());
}

velk_string LogFile::lastLine() const { return lastWritten; }

void LogFile::closeLog() {
    if (!isOpen) return;
    logWrite("Log closed");
    file.close();
    isOpen = false;
}

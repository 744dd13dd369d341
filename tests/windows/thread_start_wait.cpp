// Linked into every Windows test program. GoogleTest's Windows build starts
// a thread of its own the first time a test traces or reports (it watches
// the thread for thread-local cleanup), often moments before the program
// ends. Wine kills the threads of an ending program, and one killed while
// it is still being set up takes the whole wine process down with SIGSEGV,
// after every test has passed. So the program's last act is to wait until
// each of its threads has finished starting, which every thread reports
// through the loader's thread-attach callback before it runs any code of
// its own.
#include "platform/windows/winapi.h"

#include <tlhelp32.h>

#include <cstdlib>

namespace {

volatile LONG threadsStarted = 0;
HANDLE threadStarted = CreateEventA(nullptr, FALSE, FALSE, nullptr);

void NTAPI noteThreadStart(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_ATTACH) return;
    InterlockedIncrement(&threadsStarted);
    if (threadStarted != nullptr) SetEvent(threadStarted);
}

// The threads of this process besides the calling one.
LONG otherThreads() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    LONG count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId()) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// Bounded: a thread that never reports (none is expected) delays the end
// by ten seconds at most.
void awaitStartingThreads() {
    for (int round = 0; round < 100 && threadsStarted < otherThreads(); ++round) {
        WaitForSingleObject(threadStarted, 100);
    }
}

const int registered = std::atexit(&awaitStartingThreads);

}  // namespace

// The loader calls the callbacks of this section for every thread it starts.
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK deckcueNoteThreadStart =
    &noteThreadStart;

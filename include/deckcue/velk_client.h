// The binary contract between a panel host and a script plug-in.
//
// This is the only header a host needs to load and drive a script. It holds
// no implementation: the types below are laid out by whichever side creates
// them and read by the other, so their field order and widths are fixed.
//
// Threads: the host calls load_velk_client_script, notify and the script's
// destructor on one thread, one call at a time. The script calls
// hostCommand synchronously from inside those calls and never from anywhere
// else; a host must accept such re-entrant calls.
//
// Ownership:
//   - A reply text that hostCommand returns for a query belongs to the host;
//     the script hands it back exactly once with mode VELK_HOST_RELEASE.
//   - A text that notify returns for VELK_NOTIFY_PARENT_MESSAGE belongs to
//     the host until the host passes it back with VELK_NOTIFY_RELEASE.
//   - Every record a host passes to notify is valid only during that call.
#ifndef DECKCUE_VELK_CLIENT_H
#define DECKCUE_VELK_CLIENT_H

#include <stddef.h>
#include <stdint.h>

// Notification kinds passed to velk_client_callback::notify.
enum : int32_t {
    VELK_NOTIFY_REVERTIVE = 1,       // data: const velk_revertive_record*
    VELK_NOTIFY_BUTTON = 2,          // data: const velk_button_record*
    VELK_NOTIFY_PARENT_MESSAGE = 3,  // data: const char* "command.part=value", may be null
    VELK_NOTIFY_TIMER = 4,           // data: the timer identifier, cast to a pointer
    VELK_NOTIFY_RELEASE = 5,         // data: a text returned earlier by kind 3, or null
    VELK_NOTIFY_KIND6 = 6,           // data: host-defined, passed on unread
    VELK_NOTIFY_KIND7 = 7            // data: host-defined, passed on unread
};

// Modes of velk_host::hostCommand.
enum : int32_t {
    VELK_HOST_SEND = 0,    // send a command or a query; the text is valid only during the call
    VELK_HOST_RELEASE = 5  // hand back a reply text that the host returned for a query
};

// The calling convention of the virtual operations across the boundary. On
// 32-bit Windows the maker's compiler passes `this` in ECX and the callee
// pops the arguments (thiscall); i686 mingw GCC does the same for member
// functions by default, and saying so here keeps it from resting on a default.
// The export uses the C convention (cdecl), which keeps its name undecorated.
#if defined(_WIN32) && defined(__i386__) && defined(__GNUC__)
#define VELK_THISCALL __attribute__((thiscall))
#define VELK_CDECL __attribute__((cdecl))
#else
#define VELK_THISCALL
#define VELK_CDECL
#endif

// The host object. Its class declares exactly two virtual operations and no
// virtual destructor, so hostCommand has the same vtable position under every
// C++ ABI. The script never destroys the host object.
class velk_host {
public:
    // Meaning and use are the host's own; the script never calls it.
    virtual void VELK_THISCALL hostReserved() = 0;
    // Carries out one command text. For a query (mode VELK_HOST_SEND) the
    // result is a reply text owned by the host, or null; in every other case
    // the script does not read the result.
    virtual const char* VELK_THISCALL hostCommand(const char* text, int32_t mode) = 0;

protected:
    ~velk_host() = default;
};

// The script object as the host sees it. Its table's slots depend on the ABI:
//   - Windows: slot 0 the scalar deleting destructor (a flags word), slot 1
//     notify, whichever compiler builds it. The real virtual destructor comes
//     after them: slots 2 (complete-object) and 3 (deleting) from GCC, which
//     lays tables out by the Itanium rules; slot 2 alone under the Microsoft
//     layout, which gives a destructor one scalar deleting entry.
//   - Elsewhere (the Itanium C++ ABI, g++ on Linux): slot 0 the
//     complete-object destructor, slot 1 the deleting destructor, slot 2
//     notify. Only a host that calls by slot number sees these; one built
//     against this header calls through its members.
//
// On Windows slots 0 and 1 follow the maker's compiler, whose hosts destroy a
// script through one "scalar deleting destructor" entry taking a flags word
// and call notify in the slot after it. A virtual destructor declared first
// would give GCC its two entries there and push notify to slot 2, so the
// Windows build declares that entry itself and the real virtual destructor
// last: `delete` keeps working for hosts built with GCC, and hosts built with
// the maker's compiler find both operations where they look.
class velk_client_callback {
public:
#if defined(_WIN32)
    // Slot 0: destroys the script; frees it too when bit 0 of `flags` is set
    // (the memory is the plug-in's, so only the plug-in can free it). Called
    // by the host once, last. Returns the object's former address.
    virtual void* VELK_THISCALL scalarDeletingDestructor(unsigned flags) {
        void* const self = this;
        if ((flags & 1u) != 0) {
            delete this;
        } else {
            this->~velk_client_callback();
        }
        return self;
    }
#else
    // Destroys and frees the script. Called by the host once, last.
    virtual ~velk_client_callback() = default;
#endif
    // Hands one notification to the script. The result is null for every
    // kind but VELK_NOTIFY_PARENT_MESSAGE, where it may be a reply text that
    // the host owns until it passes it back with VELK_NOTIFY_RELEASE.
    virtual const char* VELK_THISCALL notify(void* data, int32_t kind) = 0;
#if defined(_WIN32)
    // Destroys and frees the script: `delete` through this base, for hosts
    // built with the same compiler as the plug-in. Called once, last.
    virtual ~velk_client_callback() = default;
#endif
};

// A revertive (kind 1): one slot of one infodriver changed. The slot's value
// follows the record directly as a zero-terminated text (byte 16 on); the
// host allocates the record with room for it.
struct velk_revertive_record {
    int32_t device;    // infodriver device number
    int32_t reserved1; // not read by the script
    int32_t index;     // slot index
    int32_t reserved3; // not read by the script
};

// The zero-terminated value text that follows a revertive record.
inline const char* velk_revertive_value(const velk_revertive_record* record) {
    return reinterpret_cast<const char*>(record) + sizeof(velk_revertive_record);
}

// A text split into command, parts and value, as "command.part.part=value".
// The host builds one for each button event; the script builds its own for
// parent messages. Every pointer points into `buffer` or at an empty text.
struct velk_message_record {
    const char* command;     // text before the first "." or "="
    const char* parts[32];   // pieces after the command that "." separates
    const char* value;       // everything after the first "="
    int32_t partCount;       // filled entries of parts, 0 to 32
    bool hasValue;           // an "=" was acted on
    char* buffer;            // the record's own copy of the text, or null
};

// A button event (kind 2).
struct velk_button_record {
    uint32_t reserved[3];                // not read by the script
    const char* id;                      // event name, such as "ActionAll"
    const velk_message_record* message;  // the button's text, already split
};

#if defined(UINTPTR_MAX) && UINTPTR_MAX == 0xFFFFFFFFu
// The layouts the host relies on where pointers are 32 bits wide.
static_assert(offsetof(velk_revertive_record, device) == 0, "revertive layout");
static_assert(offsetof(velk_revertive_record, index) == 8, "revertive layout");
static_assert(sizeof(velk_revertive_record) == 16, "revertive value starts at byte 16");
static_assert(offsetof(velk_button_record, id) == 12, "button layout");
static_assert(offsetof(velk_button_record, message) == 16, "button layout");
static_assert(offsetof(velk_message_record, command) == 0, "message layout");
static_assert(offsetof(velk_message_record, parts) == 4, "message layout");
static_assert(offsetof(velk_message_record, value) == 132, "message layout");
static_assert(offsetof(velk_message_record, partCount) == 136, "message layout");
static_assert(offsetof(velk_message_record, hasValue) == 140, "message layout");
static_assert(offsetof(velk_message_record, buffer) == 144, "message layout");
#endif

#if defined(_WIN32)
#define VELK_CLIENT_EXPORT __declspec(dllexport)
#else
#define VELK_CLIENT_EXPORT __attribute__((visibility("default")))
#endif

// The plug-in's only export. Creates one new, independent script bound to
// `host` (which may be null: every command is then dropped) with the panel
// path `text`. Returns null when the script cannot be allocated. The caller
// owns the result and destroys it with delete through the base pointer (on
// Windows, hosts of the maker's compiler call slot 0 with flags 1 instead).
// Plain C linkage and the C calling convention: the undecorated name.
extern "C" VELK_CLIENT_EXPORT velk_client_callback* VELK_CDECL load_velk_client_script(velk_host* host,
                                                                                        const char* text);

// The export's type, for hosts that look it up at run time.
typedef velk_client_callback* (VELK_CDECL* velk_load_client_script_fn)(velk_host* host, const char* text);

#endif

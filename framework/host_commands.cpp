// The host command channel: every command text, and the three queries whose
// replies are read and handed back.
#include <string>

#include "framework/command_text.h"
#include "framework/script_helper.h"
#include "framework/velk_decoder.h"
#include "platform/config_documents.h"
#include "platform/os_calls.h"

// Holds one host reply for the length of a query. Calling release lets an exception from the host
// reach the caller; the destructor covers the other exits and swallows exceptions, since one
// leaving a destructor would end the program.
class velk_script_helper::QueryReply {
public:
    QueryReply(velk_script_helper& script, const char* reply) : script_(script), reply_(reply) {}
    ~QueryReply() {
        try {
            release();
        } catch (...) {
            // Only reached when something already failed; the host keeps its text.
        }
    }
    QueryReply(const QueryReply&) = delete;
    QueryReply& operator=(const QueryReply&) = delete;

    const char* text() const { return reply_; }
    // Hands the reply back; call once what is needed has been copied.
    void release() {
        // Cleared before the call, so the destructor cannot hand the same reply back a second time
        // if handBack throws.
        const char* reply = reply_;
        reply_ = nullptr;
        if (reply != nullptr) script_.handBack(reply);
    }

private:
    velk_script_helper& script_;
    const char* reply_;
};

namespace {

const unsigned maxInfoWriteLength = 256;

// The placeholder number at `text` ("%1" to "%99"), and its length; 0 when
// there is none.
int placeholderAt(const std::string& text, std::size_t at, std::size_t& length) {
    // The first digit must be 1 to 9, so "%0" is plain text. At most two digits are read: "%123"
    // gives 12 with length 3 and leaves the "3" as text. When 0 is returned, length is not
    // written.
    if (text[at] != '%' || at + 1 >= text.size() || text[at + 1] < '1' || text[at + 1] > '9') return 0;
    int n = text[at + 1] - '0';
    length = 2;
    if (at + 2 < text.size() && text[at + 2] >= '0' && text[at + 2] <= '9') {
        n = n * 10 + (text[at + 2] - '0');
        length = 3;
    }
    return n;
}

}  // namespace

// Null means either that there is no host or that the host answered null; a caller that must tell
// these apart tests host first, as panelShow does.
const char* velk_script_helper::send(const CommandText& text) {
    if (host == nullptr) return nullptr;
    return host->hostCommand(text.c_str(), VELK_HOST_SEND);
}

void velk_script_helper::handBack(const char* reply) {
    // The reply goes back as the very pointer the host returned, in the place of a command text;
    // the second argument tells the two uses apart.
    if (host != nullptr && reply != nullptr) host->hostCommand(reply, VELK_HOST_RELEASE);
}

// infoRegister(101, 1, 5, true) sends "IR 101 1 5 'ADD'"; without add the text ends after the last
// slot.
void velk_script_helper::infoRegister(int device, int firstSlot, int lastSlot, bool add) {
    CommandText text("IR");
    text.number(device).number(firstSlot).number(lastSlot);
    if (add) text.word("'ADD'");
    send(text);
}

void velk_script_helper::infoPoll(int device, int firstSlot, int lastSlot) {
    send(CommandText("IP").number(device).number(firstSlot).number(lastSlot));
}

void velk_script_helper::infoUnregister(int device) { send(CommandText("IU").number(device)); }

void velk_script_helper::infoWrite(int device, const velk_string& value, int slot, bool flag) {
    // The length is only reported; a longer value is still sent whole.
    if (value.length() > maxInfoWriteLength) OutputDebugStringA("The IW string is too long (max 256 chars)\n");
    send(CommandText("IW").number(device).field(value).number(slot).word(flag ? "1" : "0"));
}

void velk_script_helper::timerStart(int timerId, int periodMs) {
    // A period of zero takes the stop form, an ET with the identifier alone, so "ET 3 0" is never
    // sent for timer 3.
    if (periodMs == 0) {
        timerStop(timerId);
        return;
    }
    send(CommandText("ET").number(timerId).number(periodMs));
}

void velk_script_helper::timerStop(int timerId) { send(CommandText("ET").number(timerId)); }

void velk_script_helper::textPut(const velk_string& property, const velk_string& value, const velk_string& panel,
                                 const velk_string& control) {
    // Property and value share one quoted field: textPut("value", "4", "1", "alm_x") sends "TP
    // 'value=4' '1' 'alm_x'".
    send(CommandText("TP").field(property, '=', value).field(panel).field(control));
}

// The reply must echo the property asked for: a request for "value" accepts "value=4" and gives
// "4". No reply, or another name before the "=", gives an empty result, the latter with a debug
// line. For "all" the reply is passed on uncut.
void velk_script_helper::textGet(const velk_string& property, const velk_string& panel, const velk_string& control,
                                 velk_string& result) {
    // result may be one of the arguments: it is written last.
    QueryReply reply(*this, send(CommandText("TG").field(panel).field(control).field(property)));
    if (reply.text() == nullptr) {
        result = velk_string();
        return;
    }
    // Copied before release, because the text belongs to the host again afterwards.
    const velk_string whole(reply.text());
    reply.release();
    if (property == "all") {
        result = whole;
        return;
    }
    velk_string name;
    velk_string value;
    whole.split('=', name, value);
    if (name == property) {
        result = value;
        return;
    }
    debugPrint("textGet: value returned \"%1\" was not the value requested \"%2\" (value returned was \"%3\" "
               "from control \"%4\", on panel \"%5\")",
               name, property, whole, control, panel);
    result = velk_string();
}

bool velk_script_helper::panelShow(const velk_string& panel, const velk_string& file, const velk_string& extra) {
    CommandText text("PS");
    text.field(panel);
    // With panelPath "screens" and file "main" the field reads 'screens/main'; an empty path adds
    // no slash.
    if (panelPath.length() == 0) {
        text.field(file);
    } else {
        text.field(panelPath, '/', file);
    }
    if (extra.length() != 0) text.field(extra);
    // Answered before sending, since the null that send returns without a host would read as a
    // failure.
    if (host == nullptr) return true;
    return send(text) != nullptr;
}

void velk_script_helper::stateSet(const velk_string& panel, const velk_string& state) {
    send(CommandText("CS").field(panel).field(state));
}

bool velk_script_helper::instanceLookup(const velk_string& name, int* device, int* offset) {
    // Zeroed before any exit, so a false return leaves 0 in the outputs. Either pointer may be
    // null when the caller does not want that number.
    if (device != nullptr) *device = 0;
    if (offset != nullptr) *offset = 0;
    if (host == nullptr) return false;
    QueryReply reply(*this, send(CommandText("SD").field(name)));
    if (reply.text() == nullptr) return false;
    // The decoder cuts its own copy, so the reply can go back before the tokens are read. A reply
    // of "101 10" gives device 101 and offset 10.
    const decodeVELKString tokens(reply.text(), '\'');
    reply.release();
    // The string type's conversion: leading blanks, a sign, digits; 0 for none.
    if (device != nullptr) *device = velk_string(tokens.tokens[0]).toInt();
    if (offset != nullptr) *offset = velk_string(tokens.tokens[1]).toInt();
    return true;
}

velk_stringlist velk_script_helper::controlList(const velk_string& panel, const velk_string& pattern) {
    QueryReply reply(*this, send(CommandText("XI").field(panel).field(pattern)));
    if (reply.text() == nullptr) return velk_stringlist();
    // The list is built from the reply first and the reply returned after; the names are separated
    // by commas.
    velk_stringlist list(velk_string(reply.text()), ',');
    reply.release();
    return list;
}

// Reads a configuration document and sends the host nothing: object "studio" opens
// "object_settings.studio". A missing document, a missing id and an empty value look the same to
// the caller.
velk_string velk_script_helper::objectSetting(const velk_string& object, const velk_string& id) {
    velk_config document("object_settings." + object);
    if (!document.isValid()) return velk_string();
    // The first child with the id wins.
    while (document.isChildValid()) {
        if (document.childAttr("id") == id) return document.childAttr("value");
        document.nextChild();
    }
    return velk_string();
}

void velk_script_helper::debugPrint(const velk_string& format, const velk_string& t1, const velk_string& t2,
                                    const velk_string& t3, const velk_string& t4, const velk_string& t5,
                                    const velk_string& t6, const velk_string& t7, const velk_string& t8,
                                    const velk_string& t9) {
    // As a chain of one arg() per text: the k-th lowest placeholder number in
    // the format takes the k-th text. Filled in one pass over the format, so a
    // "%" inside a text (a host's reply, say) is never taken for a placeholder.
    const velk_string* texts[] = {&t1, &t2, &t3, &t4, &t5, &t6, &t7, &t8, &t9};
    const std::string pattern = format.toStdString();
    // Indexed by placeholder number, hence 100 entries for 1 to 99; entry 0 stays unused because 0
    // means no placeholder.
    bool present[100] = {};
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        std::size_t length = 0;
        if (const int n = placeholderAt(pattern, i, length)) present[n] = true;
    }
    const velk_string* fill[100] = {};
    std::size_t next = 0;
    // Numbers only rank the placeholders: in "%2 of %5" the first text fills %2 and the second %5.
    // A number that occurs twice takes one text and shows it in both places. After nine distinct
    // numbers the texts are used up.
    for (int n = 1; n < 100 && next < 9; ++n) {
        if (present[n]) fill[n] = texts[next++];
    }
    std::string text;
    for (std::size_t i = 0; i < pattern.size();) {
        std::size_t length = 0;
        const int n = placeholderAt(pattern, i, length);
        // A placeholder with no text assigned falls to the other branch and comes out as written.
        if (n != 0 && fill[n] != nullptr) {
            text += fill[n]->toStdString();
            i += length;
        } else {
            text += pattern[i];
            ++i;
        }
    }
    OutputDebugStringA(text.c_str());
}

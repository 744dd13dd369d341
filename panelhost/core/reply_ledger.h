// Who holds which reply text. Every reply to a query (TG, SD, XI) is a
// fresh copy that stays alive until the script hands it back with mode 5.
// The ledger tells a good hand-back from one made twice, one of a pointer
// the host never gave, one of another script's reply, and lists the replies
// not handed back by the end of the call that asked for them.
//
// A handed-back reply is overwritten with "#" (a script reading it late
// reads nonsense, not the old answer) and its memory is kept for a while
// (the last kKeptAfterHandBack replies), so that a second hand-back of it is
// still recognised and its address is not reused by a newer reply.
//
// Threads: on the host's thread.
#ifndef PANELHOST_CORE_REPLY_LEDGER_H
#define PANELHOST_CORE_REPLY_LEDGER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace panelhost {

class ReplyLedger {
public:
    static constexpr size_t kKeptAfterHandBack = 4096;

    enum class Outcome {
        settled,         // a reply given out and not yet handed back
        twice,           // handed back before
        otherScript,     // given to another script (settled all the same)
        neverGiven,      // not a pointer the host gave out (or one long forgotten)
        null             // a null pointer
    };
    struct HandBack {
        Outcome outcome;
        std::string query;  // the query it answered, where known
        std::string text;   // its text before the hand-back, where known
        int owner = 0;      // the script it was given to, where known
    };

    ReplyLedger() = default;
    ReplyLedger(const ReplyLedger&) = delete;
    ReplyLedger& operator=(const ReplyLedger&) = delete;

    // A copy of `text`, owned by the ledger, for `script`'s query `query`
    // asked during call number `call`. Valid until handed back (and a while after).
    const char* give(int script, uint64_t call, const std::string& query, const std::string& text);
    HandBack takeBack(int script, const char* pointer);
    // The queries of the replies given to `script` during `call` and still
    // held; each is listed once (later hand-backs of them are still good).
    std::vector<std::string> notHandedBack(int script, uint64_t call);
    // Forgets the script's replies (the script is gone; nobody can hand them back).
    void dropScript(int script);
    // Replies given out and not handed back.
    size_t outstanding() const { return live_.size(); }

private:
    struct Entry {
        std::unique_ptr<char[]> text;
        std::string query;
        int script = 0;
        uint64_t call = 0;
        uint64_t sequence = 0;  // order given out
        bool listed = false;  // reported by notHandedBack
    };
    std::map<const char*, Entry> live_;
    std::map<const char*, Entry> returned_;
    std::deque<const char*> returnedOrder_;
    uint64_t given_ = 0;

    void retire(const char* pointer, Entry entry);
};

}  // namespace panelhost

#endif

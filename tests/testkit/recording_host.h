// A host for tests: records every command text and mode, answers queries from
// a table, and fails the running test when a query's reply is handed back
// twice, never, or when a pointer it never gave out is handed back.
//
// Written only against the public header, so it serves both tests that link
// the framework directly and tests that load the built plug-in.
#ifndef DECKCUE_TESTS_RECORDING_HOST_H
#define DECKCUE_TESTS_RECORDING_HOST_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deckcue/velk_client.h"

class RecordingHost : public velk_host {
public:
    struct Call {
        std::string text;  // for a hand-back: the reply's text, or empty for a foreign pointer
        int32_t mode;
    };

    RecordingHost();
    // Checks that every reply given out was handed back (exactly once).
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    void hostReserved() override {}
    // Mode 0: records the text. A query ("TG", "SD", "XI") is answered from
    // the table with a fresh copy that must be handed back once; any other
    // command gets commandReply(), which must never be handed back ("PS"
    // gets null after setPanelShowAnswers(false)). Mode 5: checks and settles
    // the hand-back, and overwrites the reply with "#" so that a script
    // reading it afterwards gets a wrong text rather than the right one.
    // Any other mode fails the test.
    const char* hostCommand(const char* text, int32_t mode) override;

    // The reply to the query with exactly this text ("SD '...'", "TG ...",
    // "XI ..."); std::nullopt answers with null. Queries with no entry get
    // a null reply.
    void setReply(const std::string& query, std::optional<std::string> reply);
    // The SD reply for an instance name: "<device> <offset>".
    void setInstance(const std::string& name, int device, int offset);
    // Whether "PS" commands get a non-null reply (default true).
    void setPanelShowAnswers(bool answers);

    // Texts of the mode-0 calls, in order.
    std::vector<std::string> commands() const;
    // Every call, hand-backs included.
    const std::vector<Call>& calls() const { return calls_; }
    // Forgets the recorded calls (not the replies given out).
    void clearCalls();

    // Fails the current test for every reply not yet handed back; those
    // replies are then treated as settled.
    void expectAllRepliesHandedBack();
    // Number of tracked replies handed out so far.
    int repliesGiven() const { return static_cast<int>(given_.size()); }
    // Number of tracked replies handed out and not yet handed back.
    int repliesOutstanding() const;
    // The reply every non-query command gets: not null, never to be handed back.
    static const char* commandReply();
    // Whether a text is one of the three queries.
    static bool isQuery(const std::string& text);

private:
    struct Given {
        std::unique_ptr<char[]> text;  // kept until the host goes, so a late hand-back is still recognised
        bool handedBack = false;
        bool settled = false;  // reported missing already
        std::string query;
    };
    const char* answer(const std::string& text);
    void takeBack(const char* reply);

    std::vector<Call> calls_;
    std::map<std::string, std::optional<std::string>> replies_;
    std::vector<Given> given_;
    bool panelShowAnswers_ = true;
};

#endif

// A simulated panel host: carries out the command texts a script sends,
// keeps the infodrivers' slots and registrations, the panel's properties and
// the timers, and calls the script one call at a time.
//
// Notifications never go out from inside hostCommand: a revertive that a
// command causes (a poll, a write to a registered slot) is queued and
// delivered once the script's current call has returned.
#ifndef DECKCUE_DEMO_SIM_HOST_H
#define DECKCUE_DEMO_SIM_HOST_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "deckcue/velk_client.h"
#include "sim_clock.h"

class DemoHost;

// A program that controls an infodriver, such as a device driver: writes to
// the infodriver's slots go to it, and it decides what the slots then hold.
class SlotOwner {
public:
    virtual void onWrite(DemoHost& host, int device, int slot, const std::string& value) = 0;

protected:
    ~SlotOwner() = default;
};

class DemoHost : public velk_host {
public:
    explicit DemoHost(std::ostream& out) : out_(out) {}
    ~DemoHost();
    DemoHost(const DemoHost&) = delete;
    DemoHost& operator=(const DemoHost&) = delete;

    void hostReserved() override {}
    const char* hostCommand(const char* text, int32_t mode) override;

    // Set-up.
    void addInstance(const std::string& name, int device, int offset);
    // Writes to the device's slots go to `owner` instead of into the slots.
    void attachOwner(int device, SlotOwner* owner);

    // Sets a slot. A registered slot's change reaches the script as a
    // revertive: at once when the script is not in a call, else after it.
    void publish(int device, int slot, const std::string& value);
    // The slot's text, empty when it was never set.
    std::string slotValue(int device, int slot) const;
    // A panel control's property as the last "TP" set it, empty if never.
    std::string panelProperty(const std::string& panel, const std::string& control,
                              const std::string& property) const;

    // Calls into the script.
    // Creates the script through the plug-in's export; false when it gave null.
    bool createScript(velk_load_client_script_fn load, const char* text);
    // Sends a parent message; returns the script's reply ("" for none) after
    // handing its buffer back with kind 5.
    std::string sendParentMessage(const std::string& text);
    // Moves the simulated clock on, ticking the timers on the way.
    void advance(int64_t ms);
    // Destroys the script through its virtual destructor.
    void destroyScript();

    int64_t now() const { return clock_.now(); }
    // Every command text sent with mode 0, in order.
    const std::vector<std::string>& commands() const { return commands_; }
    // What went against the host contract: bad modes, malformed commands,
    // replies handed back twice or never, re-entrant calls.
    std::vector<std::string> faults() const;

private:
    struct Range {
        int first;
        int last;
    };
    struct Infodriver {
        std::map<int, std::string> slots;
        std::vector<Range> registered;
        SlotOwner* owner = nullptr;
    };
    struct Revertive {
        int device;
        int slot;
        std::string value;
    };
    // A reply text given out for a query; kept (spoilt) after its hand-back
    // until the host goes, so that a second hand-back is still recognised.
    struct Reply {
        std::unique_ptr<char[]> text;
        std::string query;
        bool handedBack = false;
    };

    const char* carryOut(const std::string& text);
    const char* giveReply(const std::string& query, const std::string& reply);
    void takeBack(const char* reply);
    void fault(const std::string& what);

    void registerRange(int device, int first, int last, bool add);
    void poll(int device, int first, int last);
    void write(int device, const std::string& value, int slot);
    void startTimer(int id, int64_t periodMs);
    const char* lookupInstance(const std::string& text, const std::string& name);
    const char* textGet(const std::string& text, const std::string& panel, const std::string& control,
                        const std::string& property);
    const char* controlList(const std::string& text, const std::string& panel, const std::string& pattern);
    bool isRegistered(int device, int slot) const;

    // Every call into the script goes through here, one at a time; the
    // revertives queued meanwhile follow once it has returned.
    const char* callScript(void* data, int32_t kind);
    void deliverQueued();

    std::ostream& out_;
    velk_client_callback* script_ = nullptr;
    bool inCall_ = false;
    SimClock clock_;
    std::map<int, Infodriver> infodrivers_;
    std::deque<Revertive> queued_;
    std::map<std::string, std::pair<int, int>> instances_;
    std::map<std::tuple<std::string, std::string, std::string>, std::string> panel_;
    std::vector<std::unique_ptr<Reply>> replies_;
    std::vector<std::string> commands_;
    std::vector<std::string> faults_;
};

// A text as the demo prints it: line ends made visible, and, for shown(),
// in double quotes.
std::string withVisibleLineEnds(const std::string& text);
std::string shown(const std::string& text);

#endif

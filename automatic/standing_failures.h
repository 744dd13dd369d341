// The failures that stand until they clear, so that clearing one shows the
// next that still stands rather than status 0:
//   - comms (1): the driver is not connected to the deck, until "connected";
//   - driver (6): the infodriver is internal, until a silent watchdog period;
//   - record (2, 3, 4, 5, 8): the recording did not start or stopped on air,
//     until a recording is confirmed or the studio leaves air.
// When several stand, the first of that order is shown: without the link
// nothing else can be known of the deck, and without its driver nothing
// written reaches it.
//
// Host thread only, like the automatic that holds it.
#ifndef DECKCUE_AUTOMATIC_STANDING_FAILURES_H
#define DECKCUE_AUTOMATIC_STANDING_FAILURES_H

#include "platform/strings.h"

class StandingFailures {
public:
    enum class Kind { none, comms, driver, record };

    // `text`: the connection text, as received.
    void raiseComms(const velk_string& text) {
        comms_ = true;
        commsText_ = text;
    }
    void clearComms() { comms_ = false; }
    bool comms() const { return comms_; }
    const velk_string& commsText() const { return commsText_; }

    void raiseDriver() { driver_ = true; }
    void clearDriver() { driver_ = false; }
    bool driver() const { return driver_; }

    // `message`: the message as logged, without its time stamp.
    void raiseRecord(int code, const velk_string& message) {
        recordCode_ = code;
        recordMessage_ = message;
    }
    void clearRecord() { recordCode_ = 0; }
    bool record() const { return recordCode_ != 0; }
    int recordCode() const { return recordCode_; }
    const velk_string& recordMessage() const { return recordMessage_; }

    Kind first() const {
        if (comms_) return Kind::comms;
        if (driver_) return Kind::driver;
        if (record()) return Kind::record;
        return Kind::none;
    }

private:
    bool comms_ = false;
    velk_string commsText_;
    bool driver_ = false;
    int recordCode_ = 0;
    velk_string recordMessage_;
};

#endif

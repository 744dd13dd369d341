// The framework's own answers to the panel's "ActionAll" and "AckAll"
// button events, for scripts that switch on alarmHandling.
#include "framework/script_helper.h"

namespace {

const int acknowledgeLevel = 4;

}  // namespace

void velk_script_helper::dispatchButton(ButtonNotice* notice) {
    const velk_string id = notice->id();
    if (id == "ActionAll" && notice->command() == "alarm") {
        alarmActions(notice->value());
    } else if (id == "AckAll") {
        alarmActions("4");
    } else {
        onButton(notice);
    }
}

void velk_script_helper::alarmActions(const velk_string& level) {
    bool numeric = false;
    int n = 0;
    if (level == "ack") {
        numeric = true;
        n = acknowledgeLevel;
    } else if (level.length() == 1) {
        numeric = true;
        n = level.toInt();
    }

    const velk_stringlist controls = controlList("1", "alm_");
    for (const velk_string& control : controls) {
        textPut("alarm", level, "1", control);
        if (numeric && n == acknowledgeLevel) {
            // Values 0 and 2 to 5 stand; 1 and anything out of range becomes acknowledged.
            velk_string current;
            textGet("value", "1", control, current);
            const int v = current.toInt();
            if (v == 0 || (v >= 2 && v <= 5)) continue;
            textPut("value", "4", "1", control);
        } else if (numeric) {
            textPut("value", velk_string(n), "1", control);
        }
    }
}

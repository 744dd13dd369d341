// Texts from outside the automatic (a recorder's driver, the parent's
// message) put into a log line: a line end in them would end the line there
// and make what follows read as a line of the automatic's own.
#ifndef DECKCUE_AUTOMATIC_LOG_TEXT_H
#define DECKCUE_AUTOMATIC_LOG_TEXT_H

#include "platform/strings.h"

// `text` with each carriage return and line feed as a blank.
inline velk_string onOneLine(velk_string text) {
    text.replace('\n', ' ');
    text.replace('\r', ' ');
    return text;
}

#endif

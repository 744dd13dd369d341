/*
 * Passes text on unbuffered: with no put area of its own, each write arrives through overflow or
 * xsputn.
 */
#include "panelhost/app/error_after_output.h"

namespace panelhost::app {

ErrorAfterOutput::int_type ErrorAfterOutput::overflow(int_type c) {
    // An eof carries no character, so this just reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    output_.pubsync();
    return error_.sputc(traits_type::to_char_type(c));
}

std::streamsize ErrorAfterOutput::xsputn(const char* text, std::streamsize count) {
    output_.pubsync();
    return error_.sputn(text, count);
}

int ErrorAfterOutput::sync() { return error_.pubsync(); }

}  // namespace panelhost::app

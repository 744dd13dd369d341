// Every way the panel host writes a text that may hold any bytes into an
// output of its own, one function per format, so that what each format
// cannot carry is decided in one place. Texts come from the plug-in, the
// facility's files and the user's scenarios: line ends, quotes, control
// characters and broken UTF-8 are all possible.
//
// Pure functions, safe anywhere.
#ifndef PANELHOST_CORE_TEXT_ESCAPE_H
#define PANELHOST_CORE_TEXT_ESCAPE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace panelhost::escape {

// A quoted text of the scenario language, which its reader takes back as
// the same bytes: in double quotes, with \n \t \r \" \\ for a line end, a
// tab, a carriage return, a quote and a backslash; every other byte as it is.
std::string scenarioQuoted(const std::string& text);

// A text shown to the user in a report, so that one that differs from
// another only in an invisible character shows it: in double quotes, as
// scenarioQuoted, and other control characters (and DEL) as \xhh.
std::string shown(const std::string& text);

// A text printed on a terminal as it stands, unquoted, so that what a file
// or a line holds can start no escape sequence: control characters (and
// DEL) as \xhh; every other byte as it is (UTF-8 shows as its characters).
std::string terminal(std::string_view text);

// A text quoted in one of the host's messages: in double quotes, line end,
// carriage return, tab and backslash as \n \r \t \\, every other byte outside
// printable ASCII as \xHH; cut after `maxChars` bytes, with "..." after the
// closing quote when it was.
std::string message(std::string_view text, std::size_t maxChars);

// A JSON string, quotes included: " \ and line end, carriage return, tab as
// their escapes, other control characters and DEL as \u00hh, and what is
// not valid UTF-8 as \ufffd, so that every document parses.
std::string json(const std::string& text);

// A text for XML 1.0, in an element or in a double- or single-quoted
// attribute: & < > " ' as entities, tab, line end and carriage return as
// character references (so an attribute keeps them), and whatever XML
// cannot carry (other control characters, bytes that are not UTF-8,
// surrogates, U+FFFE and U+FFFF) as U+FFFD.
std::string xml(const std::string& text);

}  // namespace panelhost::escape

#endif

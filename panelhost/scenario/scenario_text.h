// The words and texts of one scenario line: bare words, double-quoted texts
// with backslash escapes, and the rest of a line taken as one text.
//
// Everything here is plain value code: no I/O, no state beyond the line
// being read; it throws ScenarioSyntaxError (no location: the parser adds
// the file and line) for a text it cannot read.
#ifndef PANELHOST_SCENARIO_SCENARIO_TEXT_H
#define PANELHOST_SCENARIO_SCENARIO_TEXT_H

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace panelhost::scenario {

// A line that cannot be read. what() is the plain message; the parser puts
// "FILE:LINE: " in front when it knows where the line came from.
class ScenarioSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one line from left to right. Words are separated by blanks or tabs.
// A word that begins with a double quote is a quoted text: it runs to the
// next unescaped double quote, and \n, \t, \r, \", \\ and \# stand for a line
// end, a tab, a carriage return, a quote, a backslash and a hash.
class LineReader {
public:
    explicit LineReader(std::string line);

    bool atEnd() const;
    // The next word or quoted text; throws when there is none.
    std::string word(const char* what);
    // The next word when there is one.
    std::optional<std::string> optionalWord();
    // Looks at the next word without taking it ("" at the end; a quoted text
    // is shown with its quotes, so it never equals a keyword).
    std::string peek() const;
    // Takes the next word if it equals `keyword`.
    bool accept(const std::string& keyword);
    // Everything left on the line as one text: a single quoted text, or the
    // bare rest with the blanks around it removed. Throws when nothing is left
    // and `what` is given; returns "" then otherwise.
    std::string rest(const char* what);
    // Throws unless the whole line has been read.
    void expectEnd() const;
    // When the last two words left are the bare word `keyword` and a bare
    // word that `accepts`, takes both off the end of the line (what comes
    // before them is left to read) and returns the second; a quoted text is
    // never taken, so quoting keeps such words in a compared text.
    std::optional<std::string> takeTrailing(const std::string& keyword,
                                            const std::function<bool(const std::string&)>& accepts);

private:
    void skipBlanks();
    std::string quoted();

    std::string line_;
    size_t at_ = 0;
};

// The line without a trailing comment: a '#' that begins the line or follows
// a blank, outside a quoted text, starts a comment. Throws for a quoted text
// that is never closed.
std::string withoutComment(const std::string& line);

// A whole number in decimal, with an optional sign; nullopt for anything else
// (trailing characters, an empty text, a value beyond 32 bits).
std::optional<int32_t> wholeNumber(const std::string& text);

// A whole number in decimal, with an optional sign, within 64 bits; nullopt
// for anything else (blanks, a fraction, an empty text).
std::optional<int64_t> integerValue(const std::string& text);

// A text as the runner prints it: in double quotes, with line ends, tabs,
// quotes, backslashes and other control characters written as escapes, so
// that a found value that differs only in an invisible character shows it.
std::string visible(const std::string& text);

}  // namespace panelhost::scenario

#endif

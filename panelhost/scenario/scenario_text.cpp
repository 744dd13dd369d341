/*
 * Splits one scenario line into words and texts, and turns number words into integers. LineReader
 * moves a cursor from left to right; between calls it rests on the first character of the next
 * word or at the end of the line, which is what lets the methods test for a quote or the end
 * without skipping blanks first. Taking words moves the cursor, while takeTrailing shortens the
 * line from its far end. The comment stripper and the reader share closingQuote, so they agree on
 * where a quoted text ends.
 */
#include "panelhost/scenario/scenario_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "panelhost/core/text_escape.h"

namespace panelhost::scenario {

namespace {

// The carriage return counts as a blank, so a line from a file with CR LF line ends does not carry
// it into its last word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Where the quoted text that opens at `open` ends (the index of its closing
// quote), or npos when it is never closed.
size_t closingQuote(const std::string& line, size_t open) {
    for (size_t i = open + 1; i < line.size(); ++i) {
        // The character after a backslash is skipped, so an escaped quote does not close the text:
        // in "a\"b" the opening quote is at 0 and the result is 5, not 3. A backslash at the very
        // end of the line leaves the text unclosed.
        if (line[i] == '\\') {
            ++i;
        } else if (line[i] == '"') {
            return i;
        }
    }
    return std::string::npos;
}

}  // namespace

LineReader::LineReader(std::string line) : line_(std::move(line)) { skipBlanks(); }

void LineReader::skipBlanks() {
    while (at_ < line_.size() && isBlank(line_[at_])) ++at_;
}

bool LineReader::atEnd() const { return at_ >= line_.size(); }

// Must be called with the cursor on the opening quote.
std::string LineReader::quoted() {
    const size_t close = closingQuote(line_, at_);
    if (close == std::string::npos) throw ScenarioSyntaxError("a quoted text is not closed");
    std::string text;
    for (size_t i = at_ + 1; i < close; ++i) {
        char c = line_[i];
        if (c == '\\') {
            // Cannot run onto the closing quote: closingQuote skipped the same backslash pairs, so
            // the escaped character lies before `close`.
            const char escaped = line_[++i];
            switch (escaped) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case '"': case '\\': case '#': c = escaped; break;
                default:
                    throw ScenarioSyntaxError(std::string("unknown escape \\") + escaped +
                                              " in a quoted text (known: \\n \\t \\r \\\" \\\\ \\#)");
            }
        }
        text += c;
    }
    at_ = close + 1;
    // Refuses "a"b, which would otherwise read as two words with nothing between them.
    if (!atEnd() && !isBlank(line_[at_])) throw ScenarioSyntaxError("a quoted text must be followed by a blank");
    skipBlanks();
    return text;
}

std::optional<std::string> LineReader::optionalWord() {
    if (atEnd()) return std::nullopt;
    // Only a quote at the start of a word opens a quoted text; one further in, as in a"b, is an
    // ordinary character of the bare word.
    if (line_[at_] == '"') return quoted();
    const size_t start = at_;
    while (at_ < line_.size() && !isBlank(line_[at_])) ++at_;
    std::string text = line_.substr(start, at_ - start);
    skipBlanks();
    return text;
}

std::string LineReader::word(const char* what) {
    std::optional<std::string> text = optionalWord();
    if (!text) throw ScenarioSyntaxError(std::string("missing ") + what);
    return *text;
}

std::string LineReader::peek() const {
    size_t end = at_;
    while (end < line_.size() && !isBlank(line_[end])) ++end;
    return line_.substr(at_, end - at_);
}

bool LineReader::accept(const std::string& keyword) {
    if (atEnd() || line_[at_] == '"' || peek() != keyword) return false;
    // Called only to move the cursor. A word is known to be there, so the name given for the
    // missing case is never shown.
    word("word");
    return true;
}

std::string LineReader::rest(const char* what) {
    if (atEnd()) {
        if (what != nullptr) throw ScenarioSyntaxError(std::string("missing ") + what);
        return "";
    }
    if (line_[at_] == '"') {
        std::string text = quoted();
        if (!atEnd()) {
            throw ScenarioSyntaxError("unexpected \"" + line_.substr(at_) + "\" after the quoted text");
        }
        return text;
    }
    // Only the blanks at the end need removing, as the cursor already stands past those in front.
    // Blanks between the words stay as written.
    size_t end = line_.size();
    while (end > at_ && isBlank(line_[end - 1])) --end;
    std::string text = line_.substr(at_, end - at_);
    at_ = line_.size();
    return text;
}

void LineReader::expectEnd() const {
    if (!atEnd()) throw ScenarioSyntaxError("unexpected \"" + line_.substr(at_) + "\" at the end of the line");
}

// Has to be called before rest(), which would take the trailing words as part of its text. On
// "Ready within 5s" with keyword "within" and a check that accepts "5s", it returns "5s" and
// leaves "Ready".
std::optional<std::string> LineReader::takeTrailing(const std::string& keyword,
                                                    const std::function<bool(const std::string&)>& accepts) {
    // The words left, as the reader would take them: a quoted text is one
    // word (to its closing quote; leniently to the next blank after it,
    // since a bare text may hold such a word), anything else runs to a blank.
    struct Span {
        size_t start, end;
    };
    std::vector<Span> words;
    for (size_t i = at_; i < line_.size();) {
        if (isBlank(line_[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (line_[i] == '"') {
            const size_t close = closingQuote(line_, i);
            // An unclosed quote swallows the rest of the line as one word instead of throwing; the
            // error is left to whoever reads that word.
            i = close == std::string::npos ? line_.size() : close + 1;
        }
        while (i < line_.size() && !isBlank(line_[i])) ++i;
        words.push_back({start, i});
    }
    if (words.size() < 2) return std::nullopt;
    const Span first = words[words.size() - 2];
    const Span second = words.back();
    if (line_[first.start] == '"' || line_[second.start] == '"') return std::nullopt;
    if (line_.compare(first.start, first.end - first.start, keyword) != 0) return std::nullopt;
    std::string taken = line_.substr(second.start, second.end - second.start);
    // The line is changed only after this last check, so a refusal leaves everything to be read as
    // before.
    if (!accepts(taken)) return std::nullopt;
    // Stops at the cursor, so when the two words were all that was left, the cursor ends up
    // exactly at the end of the line.
    size_t end = first.start;
    while (end > at_ && isBlank(line_[end - 1])) --end;
    line_.resize(end);
    return taken;
}

std::string withoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // Same rule as in the reader: a quote inside a bare word opens nothing. So a"b # c is cut
        // at the hash, while a#b is kept whole.
        if (line[i] == '"' && (i == 0 || isBlank(line[i - 1]))) {
            const size_t close = closingQuote(line, i);
            if (close == std::string::npos) throw ScenarioSyntaxError("a quoted text is not closed");
            i = close;
        } else if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::optional<int32_t> wholeNumber(const std::string& text) {
    if (text.empty()) return std::nullopt;
    size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (digits == text.size()) return std::nullopt;
    // Checked by hand because strtoll would accept leading blanks and quietly stop at the first
    // character that is no digit.
    for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // 2147483647 is accepted and 2147483648 gives nullopt.
    if (errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

std::optional<int64_t> integerValue(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (digits == text.size()) return std::nullopt;
    for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Without this test, 9223372036854775808 would come back as the largest 64-bit value, one less
    // than written.
    if (errno == ERANGE) return std::nullopt;
    return static_cast<int64_t>(value);
}

std::string visible(const std::string& text) { return escape::shown(text); }

}  // namespace panelhost::scenario

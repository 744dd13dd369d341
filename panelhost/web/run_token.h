// The run's secret for the web panel: 128 random bits, written in hex,
// printed on the console with the panel's address and put into the page it
// serves. Every request that changes anything must carry it, so that a page
// of another site, which can make the browser send a request but cannot read
// our page, cannot act on the run.
//
// Threads: immutable once made; matches() may be called from any thread.
#ifndef PANELHOST_WEB_RUN_TOKEN_H
#define PANELHOST_WEB_RUN_TOKEN_H

#include <string>
#include <utility>

namespace panelhost::web {

class RunToken {
public:
    // 128 bits from std::random_device, as 32 lower-case hex digits.
    static RunToken generate();
    // A token of a known text, for tests.
    explicit RunToken(std::string text) : text_(std::move(text)) {}

    const std::string& text() const { return text_; }
    // Whether `candidate` is the token, in a time that depends on the
    // lengths only, not on where the first difference lies. An empty
    // candidate never matches.
    bool matches(const std::string& candidate) const;

private:
    std::string text_;
};

}  // namespace panelhost::web

#endif

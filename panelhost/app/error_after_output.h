// Standard error written in its place among standard output: a pipe or a
// file gets standard output in blocks but standard error at once, so a
// message would otherwise come out before the lines written ahead of it
// (a later file's FAIL before an earlier file's PASS). Each write to this
// buffer first hands on what the output holds, then goes to the error.
//
// Threads: the thread that writes both streams.
#ifndef PANELHOST_APP_ERROR_AFTER_OUTPUT_H
#define PANELHOST_APP_ERROR_AFTER_OUTPUT_H

#include <streambuf>

namespace panelhost::app {

class ErrorAfterOutput final : public std::streambuf {
public:
    // Neither buffer is owned; both must outlive this one.
    ErrorAfterOutput(std::streambuf& output, std::streambuf& error) : output_(output), error_(error) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::streambuf& output_;
    std::streambuf& error_;
};

}  // namespace panelhost::app

#endif

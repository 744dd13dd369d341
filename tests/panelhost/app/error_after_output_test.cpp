// Standard output held in a buffer and standard error written at once
// still come out in the order they were written.
#include "panelhost/app/error_after_output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

namespace panelhost::app {
namespace {

// A buffer that holds everything until it is synced, then appends it to
// `sink`: standard output into a pipe, with the pipe's reader as `sink`.
class HeldUntilSync final : public std::stringbuf {
public:
    explicit HeldUntilSync(std::string& sink) : sink_(sink) {}

protected:
    int sync() override {
        sink_ += str();
        str("");
        return 0;
    }

private:
    std::string& sink_;
};

// Standard error: each write reaches `sink` at once.
class Immediate final : public std::streambuf {
public:
    explicit Immediate(std::string& sink) : sink_(sink) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) sink_ += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        sink_.append(text, static_cast<size_t>(count));
        return count;
    }

private:
    std::string& sink_;
};

TEST(ErrorAfterOutput, KeepsTheOrderOfWritesToTheTwoStreams) {
    std::string reader;
    HeldUntilSync outBuffer(reader);
    Immediate errBuffer(reader);
    ErrorAfterOutput ordered(outBuffer, errBuffer);
    std::ostream out(&outBuffer);
    std::ostream err(&ordered);
    out << "PASS a.scenario\n";
    err << "b.scenario:3: expectation does not hold\n";
    err.put('!');
    out << "FAIL b.scenario\n";
    out.flush();
    EXPECT_EQ(reader, "PASS a.scenario\nb.scenario:3: expectation does not hold\n!FAIL b.scenario\n");
}

}  // namespace
}  // namespace panelhost::app

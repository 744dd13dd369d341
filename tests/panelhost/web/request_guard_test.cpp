// What a request must show before the web panel serves it: its Host (so
// that a rebound name reads nothing), and for a change its Origin and the
// run's token; and the token itself.
#include "panelhost/web/request_guard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "panelhost/web/run_token.h"

namespace panelhost::web {
namespace {

struct HostCase {
    ServedAddress served;
    std::string header;
    bool accepted;
    const char* why;
};

TEST(RequestGuard, HostHeaderMustNameTheServedAddress) {
    const ServedAddress loopback{"127.0.0.1", 8080};
    const ServedAddress v6{"::1", 8080};
    const ServedAddress everywhere{"0.0.0.0", 8080};
    const ServedAddress lan{"192.168.1.5", 8080};
    const HostCase cases[] = {
        {loopback, "127.0.0.1:8080", true, "the address printed"},
        {loopback, "localhost:8080", true, "localhost is the loopback address"},
        {loopback, "LocalHost:8080", true, "host names are not case-sensitive"},
        {loopback, "evil.example:8080", false, "a rebound name: the attack this check exists for"},
        {loopback, "127.0.0.1.evil.example:8080", false, "a name that starts like the address"},
        {loopback, "127.0.0.1:8081", false, "another port"},
        {loopback, "127.0.0.1", false, "no port means 80"},
        {loopback, "", false, "no Host at all"},
        {loopback, "[::1]:8080", false, "another loopback address than the one bound"},
        {loopback, "127.0.0.1:80800", false, "a port out of range"},
        {loopback, "127.0.0.1:8080x", false, "junk after the port"},
        {v6, "[::1]:8080", true, "IPv6 in brackets"},
        {v6, "localhost:8080", true, "localhost on an IPv6 loopback"},
        {v6, "::1:8080", false, "IPv6 without brackets cannot be read"},
        {everywhere, "192.168.1.5:8080", true, "any address of the machine, bound to all"},
        {everywhere, "localhost:8080", true, "localhost, bound to all"},
        {everywhere, "deckcue.example:8080", false, "a name, even bound to all"},
        {lan, "192.168.1.5:8080", true, "the one address bound"},
        {lan, "localhost:8080", false, "localhost is not this address"},
    };
    for (const HostCase& c : cases) {
        const std::optional<Refusal> refusal = checkHost(c.served, c.header);
        EXPECT_EQ(!refusal.has_value(), c.accepted) << c.header << " for " << c.served.host << ": " << c.why;
        if (refusal) {
            EXPECT_EQ(refusal->status, 421) << c.why;
        }
    }
}

struct ChangeCase {
    std::optional<std::string> origin;
    std::string token;
    int status;  // 0: allowed
    const char* why;
};

TEST(RequestGuard, ChangeNeedsItsOwnOriginAndTheToken) {
    const RunToken token("0123456789abcdef0123456789abcdef");
    const ChangeCase cases[] = {
        {std::string("http://127.0.0.1:8080"), token.text(), 0, "the page's own request"},
        {std::nullopt, token.text(), 0, "a client that sends no Origin (curl), with the token"},
        {std::string("HTTP://127.0.0.1:8080"), token.text(), 0, "schemes are not case-sensitive"},
        {std::string("http://evil.example"), token.text(), 403, "another site's page, even with a stolen token"},
        {std::string("null"), token.text(), 403, "a sandboxed or file page"},
        {std::string("https://127.0.0.1:8080"), token.text(), 403, "another scheme is another origin"},
        {std::string("http://127.0.0.1:8080"), "", 403, "no token"},
        {std::string("http://127.0.0.1:8080"), "0123456789abcdef0123456789abcdee", 403, "a wrong token"},
        {std::string("http://127.0.0.1:8080"), "0123456789abcdef", 403, "the token's first half"},
        {std::string("http://127.0.0.1:8080"), token.text() + "0", 403, "the token and more"},
    };
    for (const ChangeCase& c : cases) {
        const std::optional<Refusal> refusal = checkChange("127.0.0.1:8080", c.origin, c.token, token);
        EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.why;
    }
}

TEST(RequestGuard, TheLiveFeedNeedsItsOwnPagesOrigin) {
    const struct {
        std::optional<std::string> origin;
        int status;
        const char* why;
    } cases[] = {
        {std::string("http://127.0.0.1:8080"), 0, "the page's own feed"},
        {std::string("HTTP://127.0.0.1:8080"), 0, "schemes are not case-sensitive"},
        {std::nullopt, 403, "no Origin: no browser's page of ours"},
        {std::string("http://evil.example"), 403, "another site's page"},
        {std::string("null"), 403, "a sandboxed or file page"},
    };
    for (const auto& c : cases) {
        const std::optional<Refusal> refusal = checkFeedOrigin("127.0.0.1:8080", c.origin);
        EXPECT_EQ(refusal ? refusal->status : 0, c.status) << c.why;
    }
}

TEST(RequestGuard, PanelUrlIsWhereTheBrowserOpensIt) {
    EXPECT_EQ(panelUrl({"127.0.0.1", 8080}), "http://127.0.0.1:8080/");
    EXPECT_EQ(panelUrl({"::1", 8080}), "http://[::1]:8080/");
    EXPECT_EQ(panelUrl({"0.0.0.0", 8080}), "http://127.0.0.1:8080/");
    EXPECT_EQ(panelUrl({"::", 8080}), "http://[::1]:8080/");
    EXPECT_TRUE(isAddressLiteral("10.0.0.1"));
    EXPECT_FALSE(isAddressLiteral("deadbeef"));
}

TEST(RunToken, IsOneHundredTwentyEightRandomBitsInHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const RunToken token = RunToken::generate();
        ASSERT_EQ(token.text().size(), 32u);
        EXPECT_EQ(token.text().find_first_not_of("0123456789abcdef"), std::string::npos) << token.text();
        EXPECT_TRUE(token.matches(token.text()));
        seen.insert(token.text());
    }
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_FALSE(RunToken("").matches(""));
}

}  // namespace
}  // namespace panelhost::web

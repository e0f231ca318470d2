// The maker's web site address and its override, and when a check is due.

#include "notices/WebsiteAddress.h"

#include "notices/NoticeSchedule.h"
#include "support/EnvironmentVariable.h"

#include <gtest/gtest.h>
#include <limits>
#include <ostream>

namespace
{
// Fixture whose TearDown clears the override variable through the test helper after every test, so
// a value set by one case never reaches the next.
class WebsiteAddress : public ::testing::Test
{
protected:
    void TearDown() override { tarvo::test::unsetEnvironmentVariable(tarvo::websiteOverrideVariable); }
};

TEST_F(WebsiteAddress, IsTheBuildSettingWithoutAnOverride)
{
    tarvo::test::unsetEnvironmentVariable(tarvo::websiteOverrideVariable);
    EXPECT_EQ(tarvo::getWebsiteAddress(), juce::String(TARVO_WEBSITE_URL).trimCharactersAtEnd("/"));
}

TEST_F(WebsiteAddress, OverrideReplacesItWithoutTrailingSlash)
{
    tarvo::test::setEnvironmentVariable(tarvo::websiteOverrideVariable, "http://127.0.0.1:8080/");
    EXPECT_EQ(tarvo::getWebsiteAddress(), juce::String("http://127.0.0.1:8080"));
}

struct OverrideCase
{
    const char* value;
    bool used;
};

void PrintTo(const OverrideCase& overrideCase, std::ostream* out)
{
    *out << (overrideCase.used ? "uses '" : "ignores '") << overrideCase.value << "'";
}

// Takes OverrideCase parameters while keeping WebsiteAddress's TearDown, so each override value is
// removed after its case.
class WebsiteOverride : public WebsiteAddress, public ::testing::WithParamInterface<OverrideCase>
{
};

// Plain http would carry the checks readable across a network: only this
// machine may be reached without encryption.
TEST_P(WebsiteOverride, TakesHttpsOrHttpOnlyToThisMachine)
{
    tarvo::test::setEnvironmentVariable(tarvo::websiteOverrideVariable, GetParam().value);
    const auto expected = GetParam().used ? juce::String(GetParam().value).trim().trimCharactersAtEnd("/")
                                          : juce::String(TARVO_WEBSITE_URL).trimCharactersAtEnd("/");
    EXPECT_EQ(tarvo::getWebsiteAddress(), expected);
}

// Accepted: https to any host, and plain http only to 127.x.y.z, localhost in any letter case, or
// [::1], with a port or user part allowed. Refused: plain http elsewhere, hosts that only begin
// with a local name, a local name before @, an octet of 256, other IPv6 hosts, other schemes, a
// space and the empty value.
INSTANTIATE_TEST_SUITE_P(
    Values, WebsiteOverride,
    ::testing::Values(OverrideCase{"https://mirror.velquist.example", true},
                      OverrideCase{"HTTPS://mirror.velquist.example/", true},
                      OverrideCase{" http://127.0.0.1:8080 ", true}, OverrideCase{"http://127.1.2.3", true},
                      OverrideCase{"http://localhost:9000/", true}, OverrideCase{"http://LOCALHOST", true},
                      OverrideCase{"http://[::1]:8080", true}, OverrideCase{"http://user@127.0.0.1:81", true},
                      OverrideCase{"http://mirror.velquist.example", false},
                      OverrideCase{"http://10.0.0.1", false},
                      OverrideCase{"http://127.0.0.1.evil.example", false},
                      OverrideCase{"http://127.0.0.1@evil.example", false},
                      OverrideCase{"http://localhost.evil.example", false},
                      OverrideCase{"http://127.0.0.256", false}, OverrideCase{"http://[::2]", false},
                      OverrideCase{"file:///tmp", false}, OverrideCase{"ftp://127.0.0.1", false},
                      OverrideCase{"https://velquist.example/a b", false}, OverrideCase{"", false}));

TEST(NoticeSchedule, ACheckIsDueOnlyMoreThanADayAfterTheLast)
{
    const std::int32_t now = 1800000000;
    // now - 86400 is exactly one day back and still not due; 86401 seconds crosses the line.
    EXPECT_FALSE(tarvo::isNoticeCheckDue(now - 86400, now));
    EXPECT_TRUE(tarvo::isNoticeCheckDue(now - 86401, now));
    // A last check at time 0 lies far more than a day back, so a check is due.
    EXPECT_TRUE(tarvo::isNoticeCheckDue(0, now));
    EXPECT_FALSE(tarvo::isNoticeCheckDue(now, now));
    // A time far in the future wraps past the 32-bit limit and does not
    // block checks for ever.
    EXPECT_TRUE(tarvo::isNoticeCheckDue(std::numeric_limits<std::int32_t>::max(), now));
}

TEST(NoticeSchedule, StartDelayLiesFrom1500Upto2499Ms)
{
    // lowest starts far above any delay and highest at 0, so the first draw sets both.
    int lowest = 1 << 30, highest = 0;
    for (int i = 0; i < 5000; ++i)
    {
        const auto delay = tarvo::randomNoticeStartDelayMs();
        lowest = std::min(lowest, delay);
        highest = std::max(highest, delay);
    }
    EXPECT_GE(lowest, 1500);
    EXPECT_LE(highest, 2499);
    EXPECT_LT(lowest, 1600); // spread over the range, not one fixed value
    EXPECT_GT(highest, 2400);
}
} // namespace

/*
 * Checks isWebAddress against addresses that must pass or be refused, then getWebsiteAddress with
 * and without the override environment variable, then the notice schedule's once-a-day rule and
 * random start delay. The address cases accept http and https in any letter case with surrounding
 * whitespace trimmed. They refuse other schemes, a missing host, and spaces, quotes, backquotes,
 * newlines, angle brackets or backslashes after the host. The website fixture clears the variable
 * after each test, so no override leaks into the next.
 */
#include "notices/WebAddress.h"

#include "notices/NoticeSchedule.h"
#include "notices/WebsiteAddress.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>

namespace
{
struct AddressCase
{
    const char* address;
    bool accepted;
};

// Newlines are printed as \n, so a case with a line break inside stays on one line of the test
// log.
void PrintTo(const AddressCase& addressCase, std::ostream* out)
{
    *out << (addressCase.accepted ? "accepts '" : "refuses '");
    for (const char* c = addressCase.address; *c != 0; ++c)
        *out << (*c == '\n' ? std::string("\\n") : std::string(1, *c));
    *out << "'";
}

class WebAddressCheck : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(WebAddressCheck, OnlyHttpAndHttpsAddressesPass)
{
    EXPECT_EQ(tarvo::isWebAddress(juce::String::fromUTF8(GetParam().address)), GetParam().accepted)
        << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebAddressCheck,
    ::testing::Values(AddressCase{"https://velquist.example/cambrel", true},
                      AddressCase{"http://velquist.example", true},
                      AddressCase{"HTTPS://velquist.example/", true},
                      AddressCase{"  https://velquist.example/news/1 \n", true},
                      AddressCase{"https://velquist.example/a|b", true},
                      AddressCase{"https://velquist.example/?q=$(x)", true}, AddressCase{"", false},
                      AddressCase{"velquist.example", false}, AddressCase{"//velquist.example", false},
                      AddressCase{"javascript:alert(1)", false}, AddressCase{"file:///etc/passwd", false},
                      AddressCase{"ftp://velquist.example/", false}, AddressCase{"https://", false},
                      AddressCase{"https:///path", false}, AddressCase{"https://velquist.example/a b", false},
                      AddressCase{"https://velquist.example/\"; rm -rf ~", false},
                      AddressCase{"https://velquist.example/`id`", false},
                      AddressCase{"https://velquist.example/a\nb", false},
                      AddressCase{"https://velquist.example/<script>", false},
                      AddressCase{"https://velquist.example\\evil", false}));

class WebsiteAddress : public ::testing::Test
{
protected:
    // TearDown runs after every test in this fixture, even a failed one, so an override set by one
    // test is gone before the next.
    void TearDown() override { unsetenv(tarvo::websiteOverrideVariable); }
};

TEST_F(WebsiteAddress, IsTheBuildSettingWithoutAnOverride)
{
    unsetenv(tarvo::websiteOverrideVariable);
    // The build-time address is compared with its trailing slashes trimmed, so the function must
    // drop them too.
    EXPECT_EQ(tarvo::getWebsiteAddress(), juce::String(TARVO_WEBSITE_URL).trimCharactersAtEnd("/"));
}

TEST_F(WebsiteAddress, OverrideReplacesItWithoutTrailingSlash)
{
    setenv(tarvo::websiteOverrideVariable, "http://127.0.0.1:8080/", 1);
    EXPECT_EQ(tarvo::getWebsiteAddress(), juce::String("http://127.0.0.1:8080"));
}

TEST_F(WebsiteAddress, OverrideThatIsNoWebAddressIsIgnored)
{
    // A file: override fails the web address check, so the build setting comes back instead.
    setenv(tarvo::websiteOverrideVariable, "file:///tmp", 1);
    EXPECT_EQ(tarvo::getWebsiteAddress(), juce::String(TARVO_WEBSITE_URL).trimCharactersAtEnd("/"));
}

TEST(NoticeSchedule, ACheckIsDueOnlyMoreThanADayAfterTheLast)
{
    const std::int32_t now = 1800000000;
    // 86400 seconds is one day: exactly a day since the last check is not yet due, and one second
    // more is.
    EXPECT_FALSE(tarvo::isNoticeCheckDue(now - 86400, now));
    EXPECT_TRUE(tarvo::isNoticeCheckDue(now - 86401, now));
    EXPECT_TRUE(tarvo::isNoticeCheckDue(0, now));
    EXPECT_FALSE(tarvo::isNoticeCheckDue(now, now));
    // A time far in the future wraps past the 32-bit limit and does not
    // block checks for ever.
    EXPECT_TRUE(tarvo::isNoticeCheckDue(std::numeric_limits<std::int32_t>::max(), now));
}

TEST(NoticeSchedule, StartDelayLiesFrom1500Upto2499Ms)
{
    int lowest = 1 << 30, highest = 0;
    for (int i = 0; i < 5000; ++i)
    {
        const auto delay = tarvo::randomNoticeStartDelayMs();
        lowest = std::min(lowest, delay);
        highest = std::max(highest, delay);
    }
    EXPECT_GE(lowest, 1500);
    EXPECT_LE(highest, 2499);
    // Over 5000 draws from 1000 possible values, both ends should be reached within 100, so a
    // constant delay fails.
    EXPECT_LT(lowest, 1600); // spread over the range, not one fixed value
    EXPECT_GT(highest, 2400);
}
} // namespace

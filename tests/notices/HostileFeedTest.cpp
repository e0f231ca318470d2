// Answers built to crash the feeds' XML parsing: tags nested far deeper than
// any feed, hidden from a nesting check by quotes, comments, CDATA or
// processing instructions. Both checks get them from the server; neither may
// crash, store anything or announce anything.

#include "NoticeFixture.h"
#include "notices/NewsChecker.h"
#include "notices/UpdateChecker.h"
#include "support/MessagePump.h"

#include <ostream>

namespace
{
using namespace tarvo::test;

/** About 150 KB of opening tags: far deeper than the parser's recursion survives. */
std::string nested(const std::string& tag = "<a>")
{
    std::string text;
    // 50000 copies of the default three-byte "<a>" give 150000 bytes; the attribute form makes
    // each copy, and so the whole body, longer.
    for (int i = 0; i < 50000; ++i)
        text += tag;
    return text;
}

// name labels the case; answer is the whole body that the server returns for both the update and
// the news address.
struct HostileCase
{
    const char* name;
    std::string answer;
};

void PrintTo(const HostileCase& hostileCase, std::ostream* out)
{
    *out << hostileCase.name;
}

// Joins NoticeTest's server, receiver and processor with a per-case answer.
class HostileFeed : public NoticeTest, public ::testing::WithParamInterface<HostileCase>
{
};

TEST_P(HostileFeed, NeitherCheckCrashesStoresOrAnnouncesAnything)
{
    // A read list is set so that a first article the parser did get through would be stored and
    // announced, rather than only counted as read, as on a first run.
    processor.getSettings()->setValue("readNews", "https://velquist.example/news/1");
    server.setAnswer("/version.xml", {200, GetParam().answer});
    server.setAnswer("/feed/", {200, GetParam().answer});
    {
        // Both checkers live in this block, so they are destroyed before the settings and receiver
        // are checked.
        tarvo::UpdateChecker update(receiver, quickStartMs);
        tarvo::NewsChecker news(receiver, quickStartMs);
        // Waits until both requests arrived and no thread named "Update" or "News" is left, that
        // is, until both checks have ended. The 20 s limit leaves room to parse the large bodies.
        ASSERT_TRUE(pumpMessagesUntil(
            [&] {
                return server.requestCount() == 2 &&
                       countThreadsNamed("Update") + countThreadsNamed("News") == 0;
            },
            20000));
        // Dispatches any hand-over posted just before the checks ended, so a wrong announcement
        // would reach the receiver.
        pumpMessagesFor(20);
    }
    // Not even the time of a check is stored, so the next editor tries again.
    EXPECT_FALSE(hasSetting("Cambrel_lastUpdateCheck"));
    EXPECT_FALSE(hasSetting("Cambrel_updateUrl"));
    EXPECT_FALSE(hasSetting("lastNewsCheck"));
    EXPECT_FALSE(hasSetting("newsUrl"));
    EXPECT_TRUE(receiver.updates().isEmpty());
    EXPECT_TRUE(receiver.news().isEmpty());
}

// A valid update entry and news item come before the nesting, so a parser that stops early or
// survives the depth would find them; the test requires that they are never used.
const std::string entry = "<plugin name=\"Cambrel\" num=\"9.0.0\" url=\"https://velquist.example/9\"/>";
const std::string item = "<channel><item><link>https://velquist.example/news/9</link></item></channel>";

// In "DocumentType", entity e is defined as two copies of itself, so expanding it never ends. In
// "NestingInsideTheFeedsOwnPath" the nesting sits inside the very link the news check reads.
INSTANTIATE_TEST_SUITE_P(
    Answers, HostileFeed,
    ::testing::Values(
        HostileCase{"PlainNesting", "<r>" + entry + item + nested()},
        HostileCase{"NestingWithAttributes", "<r>" + entry + item + nested("<a b=\"c\">")},
        HostileCase{"QuoteOutsideAValue", "<r>" + entry + item + "<a x=y\">" + nested()},
        HostileCase{"SingleQuoteOutsideAValue", "<r>" + entry + item + "<a x=y'>" + nested()},
        HostileCase{"MissingEquals", "<r>" + entry + item + "<a x\"y\">" + nested()},
        HostileCase{"QuoteInText", "<r>" + entry + item + "\"" + nested()},
        HostileCase{"CommentWithAQuoteInsideATag", "<r>" + entry + item + "<a <!-- \" -->>" + nested()},
        HostileCase{"CDataWithAQuoteInsideATag", "<r>" + entry + item + "<a <![CDATA[ \" ]]>>" + nested()},
        HostileCase{"CommentAroundATag", "<r>" + entry + item + "<!-- <a x=\" -->" + nested()},
        HostileCase{"UnclosedComment", "<r>" + entry + item + "<!-- " + nested()},
        HostileCase{"UnclosedCData", "<r>" + entry + item + "<![CDATA[" + nested()},
        HostileCase{"ProcessingInstructionWithAQuote", "<r>" + entry + item + "<?x \" ?>" + nested()},
        HostileCase{"NestingInsideTheFeedsOwnPath",
                    "<rss><channel><item><link>https://velquist.example/news/9" + nested() +
                        "</link></item></channel></rss>"},
        HostileCase{"DocumentType", "<!DOCTYPE r [<!ENTITY e \"&e;&e;\">]><r>" + entry + item + "&e;</r>"}),
    CaseName());
} // namespace

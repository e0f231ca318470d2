// The news check against a server on 127.0.0.1: the start-up decision, the
// first article of the feed, the shared read list and the hand-over.

#include "notices/NewsChecker.h"

#include "NoticeFixture.h"
#include "support/MessagePump.h"

#include <ostream>

namespace
{
using namespace tarvo::test;
using tarvo::NewsChecker;

// newsKey holds the stored unread article, lastKey the time of the last successful check in
// seconds, and readKey the read articles joined by "|".
const juce::String newsKey = "newsUrl";
const juce::String lastKey = "lastNewsCheck";
const juce::String readKey = "readNews";

// Builds a feed with two items. The second, older link is there so that a checker taking any item
// but the first fails the tests.
std::string feedWithFirstLink(const std::string& link)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Velquist</title>"
           "<link>https://velquist.example</link>"
           "<item><title>First</title><link>" +
           link +
           "</link></item>"
           "<item><title>Second</title><link>https://velquist.example/older</link></item>"
           "</channel></rss>";
}

class NewsCheckerTest : public NoticeTest
{
protected:
    // Runs one whole check: it waits for one more request than the server has seen so far and for
    // the "News" thread to end, then dispatches 20 ms of messages so the hand-over reaches the
    // receiver before the checker is destroyed. Counting from the current total lets a test run it
    // twice.
    void runCheck()
    {
        NewsChecker checker(receiver, quickStartMs);
        ASSERT_TRUE(waitForCheckToEnd("News", server.requestCount() + 1));
        pumpMessagesFor(20);
    }

    /** What the header does when the news button is clicked. */
    void clickNews(const juce::String& address)
    {
        // Clears the stored article and appends the address to the read list. With no read list
        // yet, the list becomes just that address.
        const auto settings = processor.getSettings();
        settings->setValue(newsKey, juce::String());
        auto read = juce::StringArray::fromTokens(settings->getValue(readKey), "|", "");
        read.add(address);
        settings->setValue(readKey, read.joinIntoString("|"));
    }

    // A last check at second 0 is far more than a day old, so the next checker is due to request.
    void makeCheckDue() { processor.getSettings()->setValue(lastKey, 0); }
};

// A stored article reaches the receiver inside the constructor, before any message is pumped. Even
// though lastKey makes a check due, no request is made while an article is stored.
TEST_F(NewsCheckerTest, StoredArticleIsShownAtOnceWithoutARequest)
{
    {
        const auto settings = processor.getSettings();
        settings->setValue(newsKey, "https://velquist.example/news/7");
        settings->setValue(lastKey, 0);
    }
    server.setAnswer("/feed/", {200, feedWithFirstLink("https://velquist.example/news/8")});

    {
        NewsChecker checker(receiver, quickStartMs);
        EXPECT_EQ(receiver.news(), juce::StringArray("https://velquist.example/news/7"));
        pumpMessagesFor(300);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(NewsCheckerTest, StoredArticleIsSharedByTheMakersOtherPlugins)
{
    processor.getSettings()->setValue(newsKey, "https://velquist.example/news/7");

    // A second processor with another name, with its own receiver, gets the same stored article,
    // so newsKey is read from settings shared across plugins.
    NoticeTestProcessor otherPlugin("Harrow");
    RecordingReceiver otherEditor(otherPlugin);
    NewsChecker checker(otherEditor, quickStartMs);
    EXPECT_EQ(otherEditor.news(), juce::StringArray("https://velquist.example/news/7"));
}

TEST_F(NewsCheckerTest, FirstCheckCountsTheCurrentArticleAsRead)
{
    server.setAnswer("/feed/", {200, feedWithFirstLink("https://velquist.example/news/1")});
    // Starts at a fresh second so the stored time, in whole seconds, can be compared with before.
    waitForFreshSecond();
    const auto before = nowInSeconds();

    runCheck();
    // On a first run (no read list) the current article becomes the read list, and nothing is
    // stored or announced.
    EXPECT_EQ(setting(readKey), juce::String("https://velquist.example/news/1"));
    EXPECT_FALSE(hasSetting(newsKey));
    EXPECT_GE(setting(lastKey).getIntValue(), before);
    EXPECT_TRUE(receiver.news().isEmpty());
}

// With news/1 and news/2 read, news/3 is stored and handed over once. The read list stays
// unchanged: an article becomes read only through clickNews.
TEST_F(NewsCheckerTest, UnreadArticleIsStoredAndHandedToTheOpenEditor)
{
    processor.getSettings()->setValue(readKey,
                                      "https://velquist.example/news/1|https://velquist.example/news/2");
    server.setAnswer("/feed/", {200, feedWithFirstLink("https://velquist.example/news/3")});

    NewsChecker checker(receiver, quickStartMs);
    ASSERT_TRUE(pumpMessagesUntil([&] { return receiver.news().size() == 1; }, 5000));
    EXPECT_EQ(receiver.news()[0], juce::String("https://velquist.example/news/3"));
    // The receiver recorded no call it counts as unsafe during the hand-over.
    EXPECT_FALSE(receiver.sawUnsafeCall());
    EXPECT_EQ(setting(newsKey), juce::String("https://velquist.example/news/3"));
    EXPECT_EQ(setting(readKey),
              juce::String("https://velquist.example/news/1|https://velquist.example/news/2"));
}

// The first article is already in the read list, so only lastKey is written.
TEST_F(NewsCheckerTest, ArticleAlreadyReadOnlyMovesTheTimeOfTheCheck)
{
    processor.getSettings()->setValue(readKey,
                                      "https://velquist.example/news/1|https://velquist.example/news/3");
    server.setAnswer("/feed/", {200, feedWithFirstLink("https://velquist.example/news/3")});

    runCheck();
    EXPECT_TRUE(hasSetting(lastKey));
    EXPECT_FALSE(hasSetting(newsKey));
    EXPECT_TRUE(receiver.news().isEmpty());
}

// The link is trimmed before it is stored. Later, " …/news/4\t" trims to the entry clickNews
// added, so news() stays at one and newsKey stays at the empty string clickNews set.
TEST_F(NewsCheckerTest, WhiteSpaceAroundTheLinkIsDroppedBeforeItIsStoredOrCompared)
{
    processor.getSettings()->setValue(readKey, "https://velquist.example/news/1");
    server.setAnswer("/feed/", {200, feedWithFirstLink("\n  https://velquist.example/news/4  \n")});

    runCheck();
    ASSERT_EQ(receiver.news(), juce::StringArray("https://velquist.example/news/4"));
    EXPECT_EQ(setting(newsKey), juce::String("https://velquist.example/news/4"));

    // Once read, the same article with other white space is not news again.
    clickNews("https://velquist.example/news/4");
    makeCheckDue();
    server.setAnswer("/feed/", {200, feedWithFirstLink(" https://velquist.example/news/4\t")});
    runCheck();
    EXPECT_EQ(receiver.news().size(), 1);
    EXPECT_EQ(setting(newsKey), juce::String());
}

struct UnusableFeedCase
{
    const char* name;
    int status;
    std::string body;
};

void PrintTo(const UnusableFeedCase& tableCase, std::ostream* out)
{
    *out << tableCase.name;
}

class NewsWithoutArticle : public NewsCheckerTest, public ::testing::WithParamInterface<UnusableFeedCase>
{
};

// Without lastKey the check counts as due again at the next opening, as the FirstRun row of
// NewsDayRule shows, so a bad answer does not cost a day.
TEST_P(NewsWithoutArticle, StoresNothingNotEvenTheTime)
{
    processor.getSettings()->setValue(readKey, "https://velquist.example/news/1");
    server.setAnswer("/feed/", {GetParam().status, GetParam().body});

    runCheck();
    EXPECT_FALSE(hasSetting(lastKey));
    EXPECT_FALSE(hasSetting(newsKey));
    EXPECT_EQ(setting(readKey), juce::String("https://velquist.example/news/1"));
    EXPECT_TRUE(receiver.news().isEmpty());
}

// "NoChannel" puts the item straight under rss, where it is not found. "LinkWithQuote" writes
// &quot;, so the decoded link holds quotes. "LinkWithInnerBlank" is refused although blanks around
// a link are trimmed. "NotXml" and "ErrorPage" hold no usable feed at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewsWithoutArticle,
    ::testing::Values(
        UnusableFeedCase{"NotXml", 200, "news: https://velquist.example/news/9"},
        UnusableFeedCase{"ErrorPage", 404, "<html><body>gone"}, UnusableFeedCase{"Empty", 200, ""},
        UnusableFeedCase{"NoChannel", 200,
                         "<rss><item><link>https://velquist.example/news/9</link></item></rss>"},
        UnusableFeedCase{"NoItem", 200,
                         "<rss><channel><link>https://velquist.example</link></channel></rss>"},
        UnusableFeedCase{"FirstItemWithoutLink", 200,
                         "<rss><channel><item><title>No link</title></item>"
                         "<item><link>https://velquist.example/news/9</link></item></channel></rss>"},
        UnusableFeedCase{"LinkThatIsNoWebAddress", 200, feedWithFirstLink("javascript:alert(1)")},
        UnusableFeedCase{"LinkWithQuote", 200,
                         feedWithFirstLink("https://velquist.example/&quot;$(id)&quot;")},
        // What the browser could not open is not announced, and a "|" would
        // split the list of read articles, announcing it again every day.
        UnusableFeedCase{"LinkWithBar", 200, feedWithFirstLink("https://velquist.example/news?a|b")},
        UnusableFeedCase{"LinkWithLettersOutsideAscii", 200,
                         feedWithFirstLink("https://velquist.example/news/gr\xc3\xbc\xc3\x9f"
                                           "e")},
        UnusableFeedCase{"LinkWithInnerBlank", 200, feedWithFirstLink("https://velquist.example/news 5")}),
    CaseName());

struct NewsDayRuleCase
{
    const char* name;
    // A negative secondsAgo leaves lastKey unset, as on a first run.
    int secondsAgo; // < 0: no key stored
    bool checks;
};

void PrintTo(const NewsDayRuleCase& tableCase, std::ostream* out)
{
    *out << tableCase.name;
}

class NewsDayRule : public NewsCheckerTest, public ::testing::WithParamInterface<NewsDayRuleCase>
{
};

TEST_P(NewsDayRule, ChecksOnlyWhenTheLastSuccessfulCheckIsMoreThanADayOld)
{
    server.setAnswer("/feed/", {200, feedWithFirstLink("https://velquist.example/news/1")});
    // The stored time and the checker's reading of the clock fall in the same second, so 86400
    // stays exactly one day.
    waitForFreshSecond();
    if (GetParam().secondsAgo >= 0)
        processor.getSettings()->setValue(lastKey, nowInSeconds() - GetParam().secondsAgo);

    NewsChecker checker(receiver, quickStartMs);
    if (GetParam().checks)
        EXPECT_TRUE(pumpMessagesUntil([&] { return server.requestCount() == 1; }, 5000));
    else
        pumpMessagesFor(300);
    // Exactly 86400 s ago makes no request while 86401 does: a check needs strictly more than a
    // day. When it checks, the single request goes to /feed/.
    EXPECT_EQ(server.requestCount(), GetParam().checks ? 1u : 0u);
    if (GetParam().checks)
    {
        EXPECT_EQ(server.requests()[0], "/feed/");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NewsDayRule,
                         ::testing::Values(NewsDayRuleCase{"ExactlyADay", 86400, false},
                                           NewsDayRuleCase{"ADayAndASecond", 86401, true},
                                           NewsDayRuleCase{"FirstRun", -1, true}),
                         CaseName());
} // namespace

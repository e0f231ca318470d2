// The update check against a server on 127.0.0.1: the start-up decision from
// the stored keys, the request, and what each kind of answer leaves behind.

#include "notices/UpdateChecker.h"

#include "NoticeFixture.h"
#include "support/MessagePump.h"

#include <ostream>

namespace
{
using namespace tarvo::test;
using tarvo::UpdateChecker;

// The update keys carry the product name as a prefix, so each plug-in keeps its own address and
// last-check time in the shared file.
const juce::String urlKey = "Cambrel_updateUrl";
const juce::String lastKey = "Cambrel_lastUpdateCheck";

// Wraps entries in a versions root after an XML declaration, the form the tests serve at
// /version.xml.
std::string versionFeed(const std::string& entries)
{
    return "<?xml version=\"1.0\"?>\n<versions>\n" + entries + "</versions>\n";
}

std::string entry(const std::string& name, const std::string& num, const std::string& url)
{
    // One plugin element with name, num and url attributes. url is put in as given, so a case can
    // pass blanks or entities.
    return "  <plugin name=\"" + name + "\" num=\"" + num + "\" url=\"" + url + "\"/>\n";
}

class UpdateCheckerTest : public NoticeTest
{
protected:
    /** Opens a checker, lets its check run to the end and closes it again. */
    void runCheck()
    {
        // The checker lives only inside this function. Leaving it closes the checker after the
        // thread named Update has ended, and 20 ms more of messages let a queued hand-over arrive
        // first.
        UpdateChecker checker(receiver, quickStartMs);
        ASSERT_TRUE(waitForCheckToEnd("Update"));
        pumpMessagesFor(20);
    }

    /** Opens a checker and runs the message loop well past its start delay. */
    void openAndWait()
    {
        // Unlike runCheck, it waits for no request, for tests where none reaches the server. 300
        // ms is well past quickStartMs.
        UpdateChecker checker(receiver, quickStartMs);
        pumpMessagesFor(300);
    }
};

TEST_F(UpdateCheckerTest, StoredAddressIsShownAtOnceWithoutARequest)
{
    {
        const auto settings = processor.getSettings();
        settings->setValue(urlKey, "https://velquist.example/cambrel-2");
        // A last-check time of 0 would by itself call for a check, so the absence of a request
        // shows that the stored address takes precedence.
        settings->setValue(lastKey, 0); // however old the last check
    }
    server.setAnswer("/version.xml",
                     {200, versionFeed(entry("Cambrel", "9.0.0", "https://velquist.example/9"))});

    {
        UpdateChecker checker(receiver, quickStartMs);
        // This is checked before any message has run, so the stored address must be handed over
        // during construction.
        EXPECT_EQ(receiver.updates(), juce::StringArray("https://velquist.example/cambrel-2"));
        pumpMessagesFor(300);
    }
    EXPECT_EQ(server.requestCount(), 0u);
    // Still one hand-over after 300 ms, so the stored address is not announced twice.
    EXPECT_EQ(receiver.updates().size(), 1);
}

TEST_F(UpdateCheckerTest, StoredAddressThatIsNoWebAddressIsNotShownAndACheckRuns)
{
    // A stored value that is no web address is neither shown nor counted as found, so a check
    // still goes out.
    processor.getSettings()->setValue(urlKey, "javascript:alert(1)");
    server.setAnswer("/version.xml", {200, versionFeed("")});

    runCheck();
    EXPECT_TRUE(receiver.updates().isEmpty());
    EXPECT_EQ(server.requestCount(), 1u);
}

// One row of the day rule: secondsAgo sets the stored last-check time relative to now, and checks
// says whether a request must follow.
struct DayRuleCase
{
    const char* name;
    int secondsAgo; // < 0: no key stored
    bool checks;
};

// Lets gtest print a case by its name in failure messages instead of its bytes.
void PrintTo(const DayRuleCase& tableCase, std::ostream* out)
{
    *out << tableCase.name;
}

class UpdateDayRule : public UpdateCheckerTest, public ::testing::WithParamInterface<DayRuleCase>
{
};

// After waitForFreshSecond, the test and the checker read the same second, so the ages in the
// table are exact.
TEST_P(UpdateDayRule, ChecksOnlyWhenTheLastAnsweredCheckIsMoreThanADayOld)
{
    server.setAnswer("/version.xml", {200, versionFeed("")});
    waitForFreshSecond();
    if (GetParam().secondsAgo >= 0)
        processor.getSettings()->setValue(lastKey, nowInSeconds() - GetParam().secondsAgo);

    UpdateChecker checker(receiver, quickStartMs);
    if (GetParam().checks)
        EXPECT_TRUE(pumpMessagesUntil([&] { return server.requestCount() == 1; }, 5000));
    else
        pumpMessagesFor(300);
    EXPECT_EQ(server.requestCount(), GetParam().checks ? 1u : 0u);
}

// 86400 s ago does not check and 86401 s does, so the rule is strictly more than a day. With no
// key stored, a check always runs.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateDayRule,
                         ::testing::Values(DayRuleCase{"ExactlyADay", 86400, false},
                                           DayRuleCase{"ADayAndASecond", 86401, true},
                                           DayRuleCase{"AnHour", 3600, false},
                                           DayRuleCase{"FirstRun", -1, true}),
                         CaseName());

TEST_F(UpdateCheckerTest, RequestNamesTheProductAndItsVersion)
{
    server.setAnswer("/version.xml", {200, versionFeed("")});
    runCheck();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "/version.xml?plugin=Cambrel&version=1.0.0");
}

TEST_F(UpdateCheckerTest, NoCheckStartsBeforeTheDelay)
{
    server.setAnswer("/version.xml", {200, versionFeed("")});
    // With a 400 ms delay, nothing may have gone out by 250 ms, and the request must arrive within
    // the next 2000 ms.
    UpdateChecker checker(receiver, 400);
    pumpMessagesFor(250);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(pumpMessagesUntil([&] { return server.requestCount() == 1; }, 2000));
}

struct FeedCase
{
    const char* name;
    int status;
    std::string body;
    const char* announced; // nullptr: nothing announced or stored as the update address
};

void PrintTo(const FeedCase& tableCase, std::ostream* out)
{
    *out << tableCase.name;
}

class UpdateFeed : public UpdateCheckerTest, public ::testing::WithParamInterface<FeedCase>
{
};

// Each case serves one answer and checks both the hand-over and the stored urlKey. before is taken
// at the start of a fresh second, so the stored time may not be older than the check.
TEST_P(UpdateFeed, AnnouncesTheFirstNewerEntryOfThisProduct)
{
    const auto& feed = GetParam();
    server.setAnswer("/version.xml", {feed.status, feed.body});
    waitForFreshSecond();
    const auto before = nowInSeconds();

    runCheck();

    // Every answer that parses as XML moves the time of the last check.
    EXPECT_GE(setting(lastKey).getIntValue(), before);

    if (feed.announced == nullptr)
    {
        EXPECT_TRUE(receiver.updates().isEmpty());
        // Nothing announced also means the key is absent, not stored as empty text.
        EXPECT_FALSE(hasSetting(urlKey));
    }
    else
    {
        EXPECT_EQ(receiver.updates(), juce::StringArray(feed.announced));
        EXPECT_EQ(setting(urlKey), juce::String(feed.announced));
    }
    // Every hand-over must have come on the message thread or under the message-manager lock.
    EXPECT_FALSE(receiver.sawUnsafeCall());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFeed,
    ::testing::Values(
        FeedCase{"SameVersionThenNewer", 200,
                 versionFeed(entry("Cambrel", "1.0.0", "https://velquist.example/same") +
                             entry("Cambrel", "1.0.1", "https://velquist.example/newer")),
                 "https://velquist.example/newer"},
        FeedCase{"TwoNewerFirstWins", 200,
                 versionFeed(entry("Other", "5.0.0", "https://velquist.example/other") +
                             entry("Cambrel", "1.2.0", "https://velquist.example/first") +
                             entry("Cambrel", "2.0.0", "https://velquist.example/second")),
                 "https://velquist.example/first"},
        FeedCase{"LetterCaseDiffers", 200,
                 versionFeed(entry("cambrel", "2.0.0", "https://velquist.example/x")), nullptr},
        FeedCase{"EqualVersion", 200, versionFeed(entry("Cambrel", "1.0.0", "https://velquist.example/x")),
                 nullptr},
        FeedCase{"FewerPiecesAreSmaller", 200,
                 versionFeed(entry("Cambrel", "1.1", "https://velquist.example/x") +
                             entry("Cambrel", "2.0", "https://velquist.example/y")),
                 nullptr},
        FeedCase{"PieceAbove255SpillsOver", 200,
                 versionFeed(entry("Cambrel", "1.0.300", "https://velquist.example/300")),
                 "https://velquist.example/300"},
        FeedCase{"MissingVersionIsNeverNewer", 200,
                 versionFeed("<plugin name=\"Cambrel\" url=\"https://velquist.example/x\"/>"), nullptr},
        FeedCase{"TagNamesAndRootAreNotExamined", 200,
                 "<anything>text<x name=\"Cambrel\" num=\"1.5.0\" url=\"https://velquist.example/x\"><deep "
                 "name=\"Cambrel\" num=\"9\" url=\"https://velquist.example/deep\"/></x></anything>",
                 "https://velquist.example/x"},
        FeedCase{"ErrorStatusIsNotExamined", 500,
                 versionFeed(entry("Cambrel", "1.0.1", "https://velquist.example/newer")),
                 "https://velquist.example/newer"},
        // Addresses from the feed are outside input: what could not be opened
        // as a web page is no address, and a later entry may still count.
        FeedCase{"NewerWithoutAddressIsNotAnnounced", 200,
                 versionFeed("<plugin name=\"Cambrel\" num=\"2.0.0\"/>"), nullptr},
        FeedCase{"NewerWithForeignSchemeIsSkipped", 200,
                 versionFeed(entry("Cambrel", "2.0.0", "file:///etc/passwd") +
                             entry("Cambrel", "1.5.0", "https://velquist.example/safe")),
                 "https://velquist.example/safe"},
        FeedCase{"AddressesTheBrowserCouldNotOpenAreSkipped", 200,
                 versionFeed(entry("Cambrel", "2.0.0", "https://velquist.example/a|b") +
                             entry("Cambrel", "2.0.0",
                                   "https://velquist.example/gr\xc3\xbc\xc3\x9f"
                                   "e") +
                             entry("Cambrel", "1.5.0", "https://velquist.example/safe")),
                 "https://velquist.example/safe"},
        FeedCase{"BlanksAroundTheAddressAreDropped", 200,
                 versionFeed(entry("Cambrel", "2.0.0", "  https://velquist.example/2.0&#10;")),
                 "https://velquist.example/2.0"}),
    CaseName());

struct NoAnswerCase
{
    const char* name;
    int status;
    std::string body;
};

void PrintTo(const NoAnswerCase& tableCase, std::ostream* out)
{
    *out << tableCase.name;
}

class UpdateWithoutAnswer : public UpdateCheckerTest, public ::testing::WithParamInterface<NoAnswerCase>
{
};

// An answer that does not parse as a whole XML document leaves no trace: no last-check time, so
// the next editor checks again, and no address.
TEST_P(UpdateWithoutAnswer, StoresNothingAndShowsNothing)
{
    server.setAnswer("/version.xml", {GetParam().status, GetParam().body});
    runCheck();
    EXPECT_FALSE(hasSetting(lastKey));
    EXPECT_FALSE(hasSetting(urlKey));
    EXPECT_TRUE(receiver.updates().isEmpty());
}

// Truncated is cut off inside a tag that names Cambrel, and it still counts as no answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateWithoutAnswer,
    ::testing::Values(NoAnswerCase{"NotXml", 200, "Cambrel 2.0.0 is out"},
                      NoAnswerCase{"ErrorPage", 404, "<html><body>gone"}, NoAnswerCase{"Empty", 200, ""},
                      NoAnswerCase{"Truncated", 200, "<versions><plugin name=\"Cambrel\" num=\"2\""}),
    CaseName());

TEST_F(UpdateCheckerTest, NoServerStoresNothingAndShowsNothing)
{
    const auto address = server.baseAddress();
    // Pointing the checks at the stopped server's address again leaves a port where nothing
    // listens.
    server.stop();
    pointChecksAt(address);

    // openAndWait is used because no request reaches the server for waitForCheckToEnd to count.
    openAndWait();
    EXPECT_FALSE(hasSetting(lastKey));
    EXPECT_FALSE(hasSetting(urlKey));
    EXPECT_TRUE(receiver.updates().isEmpty());
}

TEST_F(UpdateCheckerTest, FoundAddressIsShownByTheNextEditorWithoutARequest)
{
    server.setAnswer("/version.xml",
                     {200, versionFeed(entry("Cambrel", "1.1.0", "https://velquist.example/1.1"))});
    runCheck();
    ASSERT_EQ(receiver.updates().size(), 1);

    // A second receiver stands for a newly opened editor on the same processor. The address comes
    // from the stored key, so the request count stays at 1.
    RecordingReceiver nextEditor(processor);
    UpdateChecker next(nextEditor, quickStartMs);
    EXPECT_EQ(nextEditor.updates(), juce::StringArray("https://velquist.example/1.1"));
    pumpMessagesFor(200);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(UpdateCheckerTest, EachProductKeepsItsOwnUpdateKeys)
{
    processor.getSettings()->setValue(urlKey, "https://velquist.example/cambrel-2");
    server.setAnswer("/version.xml",
                     {200, versionFeed(entry("Harrow", "1.0.1", "https://velquist.example/h"))});

    // A processor named Harrow shares the settings file but uses keys with its own prefix.
    // Cambrel's stored address is therefore not handed to it, and a request goes out for Harrow.
    NoticeTestProcessor otherPlugin("Harrow");
    RecordingReceiver otherEditor(otherPlugin);
    {
        UpdateChecker checker(otherEditor, quickStartMs);
        EXPECT_TRUE(otherEditor.updates().isEmpty()); // Cambrel's find is not Harrow's
        ASSERT_TRUE(waitForCheckToEnd("Update"));
        pumpMessagesFor(20);
    }
    EXPECT_EQ(server.requests()[0], "/version.xml?plugin=Harrow&version=1.0.0");
    EXPECT_EQ(otherEditor.updates(), juce::StringArray("https://velquist.example/h"));
    EXPECT_EQ(setting("Harrow_updateUrl"), juce::String("https://velquist.example/h"));
    // Harrow's find leaves Cambrel's key as it was.
    EXPECT_EQ(setting(urlKey), juce::String("https://velquist.example/cambrel-2"));
}
} // namespace

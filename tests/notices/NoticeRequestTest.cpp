// The request under the checks, against a server on 127.0.0.1: whole
// answers, failures as empty text, and the bounds that keep a closing
// editor from waiting long.

#include "notices/NoticeRequest.h"

#include "support/EnvironmentVariable.h"
#include "support/LocalHttpServer.h"
#include "util/net/NetTestSupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <thread>

namespace
{
using tarvo::NoticeRequest;
using tarvo::NoticeRequestLimits;
using tarvo::test::LocalHttpServer;
using tarvo::test::ScriptedAnswer;

// Each test gets its own server, and SetUp sends requests for local addresses past any system
// proxy so that they reach it.
class NoticeRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { tarvo::test::bypassProxyForLocalServers(); }

    // Built from the server's base address, so tests need not know which port it got.
    juce::URL address(const std::string& path) const { return juce::URL(server.baseAddress() + path); }

    /** The answer's bytes as text. */
    static juce::String text(NoticeRequest& request, const juce::URL& url)
    {
        return request.fetch(url).toString();
    }

    static double millisecondsSince(double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

    LocalHttpServer server;
};

TEST_F(NoticeRequestTest, ReadsTheWholeAnswerWhateverTheStatus)
{
    // A 200000-byte body inside the tags checks that nothing is cut from a large answer.
    const std::string big(200000, 'x');
    server.setAnswer("/ok", {200, "<a>" + big + "</a>"});
    // The 500 answer's body is expected back unchanged, so the status alone never empties the
    // result.
    server.setAnswer("/error", {500, "<error/>"});

    NoticeRequest request;
    EXPECT_EQ(text(request, address("/ok")), juce::String("<a>" + big + "</a>"));
    EXPECT_EQ(text(request, address("/error")), juce::String("<error/>"));
}

class NoticeRequestOfABrokenBody : public NoticeRequestTest,
                                   public ::testing::WithParamInterface<tarvo::test::BrokenCase>
{
};

// Part of a feed may still read as a feed: an answer that breaks off before
// its end gives nothing.
TEST_P(NoticeRequestOfABrokenBody, GivesEmptyText)
{
    SKIP_BREAKS_THAT_WINE_HIDES(GetParam());
    server.setAnswer("/feed/", GetParam().answer);
    NoticeRequest request;
    EXPECT_EQ(request.fetch(address("/feed/")).getSize(), 0u);
}

// One test runs per case from brokenBodies(), each named by CaseName so a failure shows which
// break was served.
INSTANTIATE_TEST_SUITE_P(Bodies, NoticeRequestOfABrokenBody, ::testing::ValuesIn(tarvo::test::brokenBodies()),
                         tarvo::test::CaseName());

TEST_F(NoticeRequestTest, SendsParametersInTheAddress)
{
    server.setAnswer("/version.xml", {200, "<v/>"});
    NoticeRequest request;
    text(request,
         address("/version.xml").withParameter("plugin", "Cambrel").withParameter("version", "1.0.0"));
    ASSERT_EQ(server.requestCount(), 1u);
    // Parameters are expected in the order they were added, after a single ? and joined by &.
    EXPECT_EQ(server.requests()[0], "/version.xml?plugin=Cambrel&version=1.0.0");
}

TEST_F(NoticeRequestTest, NoServerGivesEmptyText)
{
    const auto unused = address("/feed/");
    // The address is taken before stopping, so it names a port where the connection is refused
    // instead of answered.
    server.stop(); // nothing listens on that port any more
    NoticeRequest request;
    EXPECT_TRUE(text(request, unused).isEmpty());
}

TEST_F(NoticeRequestTest, ServerThatNeverAnswersTimesOut)
{
    ScriptedAnswer silent;
    silent.neverAnswer = true;
    server.setAnswer("/feed/", silent);

    NoticeRequestLimits limits;
    // With a 1000 ms stall limit, the 5000 ms bound allows for connecting and start-up while still
    // failing a request that waits without end.
    limits.stallTimeoutMs = 1000;
    NoticeRequest request(limits);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE(text(request, address("/feed/")).isEmpty());
    EXPECT_LT(millisecondsSince(start), 5000.0);
}

TEST_F(NoticeRequestTest, AnswerAboveTheLimitGivesEmptyText)
{
    server.setAnswer("/feed/", {200, std::string(100000, 'x')});
    NoticeRequestLimits limits;
    // 100000 bytes against a 50000-byte limit: the whole answer is dropped, not cut down to the
    // limit.
    limits.maximumAnswerBytes = 50000;
    NoticeRequest request(limits);
    EXPECT_TRUE(text(request, address("/feed/")).isEmpty());
}

TEST_F(NoticeRequestTest, FollowsRedirectsOnlyToWebAddresses)
{
    ScriptedAnswer moved{302, ""};
    moved.location = "/feed/new";
    server.setAnswer("/feed/", moved);
    server.setAnswer("/feed/new", {200, "<rss/>"});

    ScriptedAnswer toFile{302, ""};
    // A redirect to a file address must give empty text rather than the file's content, while the
    // relative redirect to /feed/new above is followed.
    toFile.location = "file:///etc/hostname";
    server.setAnswer("/version.xml", toFile);

    NoticeRequest request;
    EXPECT_EQ(text(request, address("/feed/")), juce::String("<rss/>"));
    EXPECT_TRUE(text(request, address("/version.xml")).isEmpty());
}

TEST_F(NoticeRequestTest, AnswerLaterThanTheTotalTimeOutGivesEmptyText)
{
    // The server waits 3000 ms before answering. With a 500 ms total limit the request must give
    // up, and the 2500 ms bound shows it did not wait for the answer.
    server.setAnswer("/feed/", {200, "<rss/>", 3000});
    NoticeRequestLimits limits;
    limits.totalTimeoutMs = 500;
    NoticeRequest request(limits);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE(text(request, address("/feed/")).isEmpty());
    EXPECT_LT(millisecondsSince(start), 2500.0);
}

TEST_F(NoticeRequestTest, CancelEndsARequestInFlightPromptly)
{
    ScriptedAnswer slow{200, "<late/>", 10000};
    server.setAnswer("/feed/", slow);
    NoticeRequest request;

    juce::String result = "not yet";
    std::thread worker([&] { result = text(request, address("/feed/")); });
    // Waiting until the server has seen the request makes cancel hit a request in flight, not one
    // not yet sent.
    while (server.requestCount() == 0)
        juce::Thread::sleep(5);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    request.cancel();
    worker.join();
    // The answer is 10000 ms away, so ending within 1000 ms shows that the cancel, not the answer,
    // ended the fetch.
    EXPECT_LT(millisecondsSince(start), 1000.0);
    EXPECT_TRUE(result.isEmpty());

    // Once cancelled, a request never goes out again.
    EXPECT_TRUE(text(request, address("/feed/")).isEmpty());
    // The count is still one: the fetch after cancel returned empty without reaching the server.
    EXPECT_EQ(server.requestCount(), 1u);
}
} // namespace

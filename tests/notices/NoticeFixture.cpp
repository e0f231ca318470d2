/*
 * Gives the notice tests their shared setup. A receiver records each update and news hand-over
 * under a lock and flags any that arrived off the message thread without the message-manager lock.
 * A fixture points the checks at the local server through an environment variable and deletes the
 * settings file before each test. SetUp must run before any checker is opened, since it both sets
 * that variable and clears stored keys on disk, and TearDown unsets the variable and stops the
 * server. The free helpers read the clock in whole seconds and align a test to the start of a
 * second.
 */
#include "NoticeFixture.h"

#include "notices/WebsiteAddress.h"
#include "support/EnvironmentVariable.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

namespace tarvo::test
{
void RecordingReceiver::noteThread()
{
    auto* messageManager = juce::MessageManager::getInstance();
    // A hand-over counts as unsafe only when both tests fail: one on the message thread, or from a
    // thread holding the message-manager lock, is accepted. The flag is never cleared, so one
    // stray call marks the whole test.
    if (!messageManager->isThisTheMessageThread() && !messageManager->currentThreadHasLockedMessageManager())
        unsafeCall = true;
}

void RecordingReceiver::updateReady(juce::String address)
{
    const juce::ScopedLock sl(lock);
    noteThread();
    updateCalls.add(address);
}

void RecordingReceiver::newsReady(juce::String address)
{
    const juce::ScopedLock sl(lock);
    noteThread();
    newsCalls.add(address);
}

juce::StringArray RecordingReceiver::updates() const
{
    // A copy is taken under the lock, so a test may read it while a check thread is still adding.
    const juce::ScopedLock sl(lock);
    return updateCalls;
}

juce::StringArray RecordingReceiver::news() const
{
    const juce::ScopedLock sl(lock);
    return newsCalls;
}

bool RecordingReceiver::sawUnsafeCall() const
{
    const juce::ScopedLock sl(lock);
    return unsafeCall;
}

void NoticeTest::SetUp()
{
    // The checks must reach the local server directly, whatever proxy the
    // machine is set up with.
    bypassProxyForLocalServers();
    pointChecksAt(server.baseAddress());

    // The checks use the maker's shared settings file, here inside the
    // test's own home folder (on Windows, in the roaming folder of the test
    // prefix under Wine); the real user's file is never touched.
    const auto settingsFile = processor.getSettings()->getFile();
    // These asserts end the test before the delete below whenever the settings path is not where
    // the test environment puts it.
    ASSERT_EQ(settingsFile.getFileName(), juce::String("plugin_settings.xml"));
    ASSERT_EQ(settingsFile.getParentDirectory().getFileName(), juce::String("Velquist"));
#ifdef _WIN32
    ASSERT_TRUE(runsUnderWine()) << "the notice tests delete the user's settings file";
    ASSERT_TRUE(
        settingsFile.isAChildOf(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)));
#else
    ASSERT_TRUE(settingsFile.isAChildOf(juce::File(temporaryHome().string())));
#endif
    // Deleting means each test starts with no keys stored on disk, so an earlier test's keys
    // cannot decide a check's start-up path.
    settingsFile.deleteFile();
}

void NoticeTest::TearDown()
{
    // Unsetting keeps a later test from inheriting this test's address, including one changed by
    // pointChecksAt.
    unsetEnvironmentVariable(websiteOverrideVariable);
    server.stop();
}

void NoticeTest::pointChecksAt(const std::string& baseAddress)
{
    setEnvironmentVariable(websiteOverrideVariable, baseAddress);
}

juce::String NoticeTest::setting(const juce::String& key)
{
    return processor.getSettings()->getValue(key);
}

bool NoticeTest::hasSetting(const juce::String& key)
{
    return processor.getSettings()->containsKey(key);
}

void NoticeTest::writeSettings(const juce::StringPairArray& values)
{
    // Each pair is set one at a time, and an empty array sets nothing.
    const auto settings = processor.getSettings();
    for (const auto& key : values.getAllKeys())
        settings->setValue(key, values[key]);
}

bool NoticeTest::waitForCheckToEnd(const juce::String& threadName, std::size_t requests, int timeoutMs)
{
    // Both conditions are needed: the count shows the server was reached, and no thread of that
    // name left shows the check has finished with the answer. Returns false once the time-out
    // passes.
    return pumpMessagesUntil(
        [&] { return server.requestCount() >= requests && countThreadsNamed(threadName.toStdString()) == 0; },
        timeoutMs);
}

int nowInSeconds()
{
    // Truncating division, e.g. 12999 ms gives 12 s.
    return static_cast<int>(juce::Time::currentTimeMillis() / 1000);
}

void waitForFreshSecond()
{
    // Sleeps in 5 ms steps until at most 300 ms of the second have passed, leaving about 700 ms of
    // the same second; at 250 ms past it returns at once.
    while (juce::Time::currentTimeMillis() % 1000 > 300)
        juce::Thread::sleep(5);
}
} // namespace tarvo::test

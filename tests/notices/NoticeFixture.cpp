#include "NoticeFixture.h"

#include "notices/WebsiteAddress.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarvo::test
{
void RecordingReceiver::noteThread()
{
    auto* messageManager = juce::MessageManager::getInstance();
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
    setenv("NO_PROXY", "127.0.0.1", 1);
    setenv("no_proxy", "127.0.0.1", 1);
    pointChecksAt(server.baseAddress());

    // The checks use the maker's shared settings file, here inside the
    // test's own home folder; the real user's file is never touched.
    const auto settingsFile = processor.getSettings()->getFile();
    ASSERT_EQ(settingsFile.getFileName(), juce::String("plugin_settings.xml"));
    ASSERT_EQ(settingsFile.getParentDirectory().getFileName(), juce::String("Velquist"));
    ASSERT_TRUE(settingsFile.isAChildOf(juce::File(temporaryHome().string())));
    settingsFile.deleteFile();
}

void NoticeTest::TearDown()
{
    unsetenv(websiteOverrideVariable);
    server.stop();
}

void NoticeTest::pointChecksAt(const std::string& baseAddress)
{
    setenv(websiteOverrideVariable, baseAddress.c_str(), 1);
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
    const auto settings = processor.getSettings();
    for (const auto& key : values.getAllKeys())
        settings->setValue(key, values[key]);
}

bool NoticeTest::waitForCheckToEnd(const juce::String& threadName, std::size_t requests, int timeoutMs)
{
    return pumpMessagesUntil(
        [&] { return server.requestCount() >= requests && countThreadsNamed(threadName) == 0; }, timeoutMs);
}

int countThreadsNamed(const juce::String& name)
{
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        if (std::getline(comm, threadName) && threadName == name.toStdString())
            ++count;
    }
    return count;
}

int nowInSeconds()
{
    return static_cast<int>(juce::Time::currentTimeMillis() / 1000);
}

void waitForFreshSecond()
{
    while (juce::Time::currentTimeMillis() % 1000 > 300)
        juce::Thread::sleep(5);
}
} // namespace tarvo::test

// Writers of the shared settings file that overlap: the update and news
// checks, the header's clicks and other plug-ins' processes each change a key
// of their own, and none may put back what another has just changed.

#include "NoticeFixture.h"

#include <atomic>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace tarvo::test;

// Each writer's key must end at exactly this count, and 150 rounds give the two writers many
// chances to overlap.
constexpr int steps = 150;

/** One step of a writer: count the key up from what the file holds now. */
bool countUp(tarvo::TarvoProcessor& processor, const juce::String& key)
{
    // The read and the increment run inside one changeSettings call, so a lost update shows as a
    // count below steps. A false result is counted as a failure.
    return processor.changeSettings([&](juce::PropertiesFile& settings)
                                    { settings.setValue(key, settings.getIntValue(key) + 1); });
}

/** The helper program in another process, held until start() so that both
    sides begin together. */
class OtherProcess
{
public:
    // The pipe's read end becomes the helper's standard input, so it is held until a byte arrives.
    // If the pipe cannot be made, child stays -1 and started() reports false.
    OtherProcess(const juce::File& settingsFile, const juce::String& key, int count)
    {
        int signalPipe[2];
        if (::pipe(signalPipe) != 0)
            return;
        const std::string program = TARVO_SETTINGS_WRITER_HELPER;
        const std::string file = settingsFile.getFullPathName().toStdString();
        const std::string keyText = key.toStdString();
        const std::string countText = std::to_string(count);
        // execv wants non-const strings, so the strings above are cast. The child gets its own
        // copy of them through fork.
        char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(file.c_str()),
                              const_cast<char*>(keyText.c_str()), const_cast<char*>(countText.c_str()),
                              nullptr};

        child = ::fork();
        // In the child, the pipe's read end replaces standard input and both original ends are
        // closed. If execv returns, the child exits with 127, which fails the test's expected
        // status of 0.
        if (child == 0)
        {
            ::dup2(signalPipe[0], STDIN_FILENO);
            ::close(signalPipe[0]);
            ::close(signalPipe[1]);
            ::execv(argv[0], argv);
            ::_exit(127);
        }
        ::close(signalPipe[0]);
        // The parent keeps only the write end. A read in the child then ends at end-of-file once
        // that end is closed without a byte written.
        startSignal = signalPipe[1];
    }

    ~OtherProcess()
    {
        // Closing the write end first releases a helper still waiting for the signal. A child not
        // yet reaped is then killed and waited on, so no zombie is left.
        if (startSignal >= 0)
            ::close(startSignal);
        if (child > 0 && !finished)
        {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    bool started() const { return child > 0 && startSignal >= 0; }

    void start()
    {
        const char go = 'g';
        (void)::write(startSignal, &go, 1);
    }

    /** The helper's exit status, or -1 when it did not end within the time-out. */
    int waitForExit(int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(timeoutMs);
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs. Polling every 5 ms lets the
        // deadline be checked between calls.
        while (::waitpid(child, &status, WNOHANG) == 0)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return -1;
            juce::Thread::sleep(5);
        }
        finished = true;
        // A helper ended by a signal also reports -1, the same as a time-out.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t child = -1;
    int startSignal = -1;
    bool finished = false;
};

using SettingsWriterTest = NoticeTest;

TEST_F(SettingsWriterTest, TwoThreadsChangingDifferentKeysKeepEachOthersChanges)
{
    writeSettings({});
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    auto writer = [&](const juce::String& key)
    {
        ++ready;
        // Each thread spins until both have arrived, so their loops start together and overlap.
        while (ready < 2)
            std::this_thread::yield();
        for (int i = 0; i < steps; ++i)
            if (!countUp(processor, key))
                ++failures;
    };
    // Both keys are absent after SetUp, so getIntValue starts each at 0 and each must end at
    // steps.
    std::thread update(writer, "Cambrel_lastUpdateCheck");
    std::thread news(writer, "lastNewsCheck");
    update.join();
    news.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(setting("Cambrel_lastUpdateCheck").getIntValue(), steps);
    EXPECT_EQ(setting("lastNewsCheck").getIntValue(), steps);
}

TEST_F(SettingsWriterTest, TwoProcessesChangingDifferentKeysKeepEachOthersChanges)
{
    const auto file = processor.getSettings()->getFile();
    // The helper counts Harrow's key in its own process while this process counts Cambrel's key in
    // the same file. A lock held in memory cannot keep both counts, so the file itself must be
    // coordinated.
    OtherProcess other(file, "Harrow_lastUpdateCheck", steps);
    ASSERT_TRUE(other.started());

    other.start();
    int failures = 0;
    for (int i = 0; i < steps; ++i)
        if (!countUp(processor, "Cambrel_lastUpdateCheck"))
            ++failures;

    // The exit status is checked before the counts, so a crashed or stuck helper is reported as
    // such rather than as a wrong count.
    ASSERT_EQ(other.waitForExit(60000), 0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(setting("Cambrel_lastUpdateCheck").getIntValue(), steps);
    EXPECT_EQ(setting("Harrow_lastUpdateCheck").getIntValue(), steps);
}

TEST_F(SettingsWriterTest, AChangeKeepsEveryOtherKeyOfTheFile)
{
    writeSettings({});
    {
        const auto settings = processor.getSettings();
        settings->setValue("newsUrl", "https://velquist.example/news/3");
        settings->setValue("Harrow_updateUrl", "https://velquist.example/harrow-2");
    }
    // Setting Cambrel_updateUrl to empty leaves the key present, as hasSetting below shows, and
    // the two keys written just before must survive the rewrite.
    ASSERT_TRUE(processor.changeSettings([](juce::PropertiesFile& settings)
                                         { settings.setValue("Cambrel_updateUrl", juce::String()); }));
    EXPECT_EQ(setting("newsUrl"), juce::String("https://velquist.example/news/3"));
    EXPECT_EQ(setting("Harrow_updateUrl"), juce::String("https://velquist.example/harrow-2"));
    EXPECT_TRUE(hasSetting("Cambrel_updateUrl"));
}

TEST_F(SettingsWriterTest, AFolderThatCannotBeWrittenIsReportedNotHidden)
{
    const auto folder = processor.getSettings()->getFile().getParentDirectory();
    // Root ignores folder permissions, so the write would succeed and the test could not show the
    // failure.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    ASSERT_TRUE(folder.setReadOnly(true));
    const bool written = countUp(processor, "lastNewsCheck");
    // Write access is restored before the expectation, so a failure does not leave the folder
    // read-only for TearDown or later tests.
    folder.setReadOnly(false);
    EXPECT_FALSE(written);
}
} // namespace

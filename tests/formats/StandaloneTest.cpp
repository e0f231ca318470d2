// The standalone program as a user starts it: on a private X server without a
// sound card it opens its window with the editor, says that no audio device
// is open, and keeps its settings however it is ended.

#include "StandaloneProgram.h"
#include "support/TestEnvironment.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace
{
using cambrel::test::clickSwitch;
using cambrel::test::closeAndWaitForExit;
using cambrel::test::ProgramWindow;
using cambrel::test::showsB;
using cambrel::test::StandaloneProgram;
using cambrel::test::waitFor;

bool hasSoundCard()
{
    // Any file JUCE finds under /dev/snd counts as a sound card.
    return juce::File("/dev/snd").getNumberOfChildFiles(juce::File::findFiles) > 0;
}

/** "ab" in the plug-in state that the settings file keeps; nothing when there is none. */
std::optional<float> savedSwitch(const juce::File& home)
{
    // Reads the file the program writes under the test's XDG_CONFIG_HOME. It gives nothing when
    // the file is missing or is not XML.
    const auto settings = juce::XmlDocument::parse(home.getChildFile(".config/Cambrel.settings"));
    if (settings == nullptr)
        return std::nullopt;
    for (const auto* value : settings->getChildWithTagNameIterator("VALUE"))
    {
        if (value->getStringAttribute("name") != "filterState")
            continue;
        // The first filterState entry decides the result. Base64 or XML that cannot be read gives
        // nothing, and later entries are not searched.
        juce::MemoryBlock state;
        if (!state.fromBase64Encoding(value->getStringAttribute("val")))
            return std::nullopt;
        const auto document = juce::XmlDocument::parse(state.toString());
        if (document == nullptr)
            return std::nullopt;
        for (const auto* param : document->getChildWithTagNameIterator("param"))
            if (param->getStringAttribute("uid") == "ab")
                return param->getStringAttribute("val").getFloatValue();
    }
    return std::nullopt;
}

class Standalone : public cambrel::test::StandaloneProgramTest
{
};

TEST_F(Standalone, StartsWithoutASoundCardShowsItsEditorAndQuitsCleanly)
{
    // The program is started before the window is created, because find waits for the program's
    // own window.
    StandaloneProgram program(home, logFile("run"));
    ASSERT_TRUE(program.isStarted());
    ProgramWindow window;
    ASSERT_TRUE(window.find("Cambrel")) << program.output();

    juce::File picture(CAMBREL_STANDALONE_PICTURE);
    // The old picture is deleted first, so a stale file cannot pass for this run's picture.
    picture.deleteFile();
    {
        juce::FileOutputStream stream(picture);
        ASSERT_TRUE(stream.openedOk());
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(window.capture(), stream));
    }

    // With a real device the status text cannot be known in advance, so only the program's prefix
    // is checked.
    if (hasSoundCard())
        EXPECT_TRUE(waitFor([&] { return program.output().contains("Cambrel: "); })) << program.output();
    else
        EXPECT_TRUE(waitFor([&] { return program.output().contains("Cambrel: No audio device is open"); }))
            << program.output();
    EXPECT_FALSE(showsB(window)) << "a new program starts with A";

    const auto status = closeAndWaitForExit(window, program);
    ASSERT_TRUE(status.has_value()) << "still running";
    // WTERMSIG means something only when WIFEXITED is false, and it is printed only in that case.
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << program.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << program.output();
    // Closing cleanly must leave the settings file behind.
    EXPECT_TRUE(home.getChildFile(".config/Cambrel.settings").existsAsFile());
}

struct Ending
{
    const char* name;
    // Each test case's display name and the way the program is ended.
    int signal; // 0: the window is closed
};

// Lets googletest print a case by its name instead of its raw bytes.
void PrintTo(const Ending& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class StandaloneEnding : public Standalone, public ::testing::WithParamInterface<Ending>
{
};

TEST_P(StandaloneEnding, KeepsTheUsersSettings)
{
    const auto& ending = GetParam();
    {
        StandaloneProgram program(home, logFile("first"));
        ASSERT_TRUE(program.isStarted());
        ProgramWindow window;
        ASSERT_TRUE(window.find("Cambrel")) << program.output();

        // The user picks B on the switch.
        ASSERT_TRUE(clickSwitch(window));
        ASSERT_TRUE(waitFor([&] { return showsB(window); }));

        // A killed program cannot write on its way out, so the test waits for the saved B before
        // sending the signal.
        if (ending.signal == SIGKILL)
        {
            // Nothing of the program runs after SIGKILL: the choice must reach the disk by itself, soon.
            ASSERT_TRUE(waitFor([&] { return savedSwitch(home) == 1.0f; }));
            program.signal(SIGKILL);
            ASSERT_TRUE(program.waitForExit().has_value());
        }
        else
        {
            std::optional<int> status;
            if (ending.signal == 0)
                status = closeAndWaitForExit(window, program);
            else
            {
                program.signal(ending.signal);
                status = program.waitForExit();
            }
            ASSERT_TRUE(status.has_value()) << "still running";
            ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n"
                                            << program.output();
            EXPECT_EQ(WEXITSTATUS(*status), 0) << program.output();
        }
    }
    // Whatever the ending, B (1.0) must be on disk.
    EXPECT_EQ(savedSwitch(home), 1.0f);

    // Started again, it shows the user's choice.
    StandaloneProgram again(home, logFile("again"));
    ASSERT_TRUE(again.isStarted());
    ProgramWindow window;
    ASSERT_TRUE(window.find("Cambrel")) << again.output();
    // A new program reads the same settings and draws B.
    EXPECT_TRUE(showsB(window));
    EXPECT_TRUE(closeAndWaitForExit(window, again).has_value());
}

// The name generator gives names such as KeepsTheUsersSettings/HungUp, which SetUp turns into
// folder names.
INSTANTIATE_TEST_SUITE_P(Endings, StandaloneEnding,
                         ::testing::Values(Ending{"WindowClosed", 0}, Ending{"Terminated", SIGTERM},
                                           Ending{"Interrupted", SIGINT}, Ending{"HungUp", SIGHUP},
                                           Ending{"Killed", SIGKILL}),
                         [](const ::testing::TestParamInfo<Ending>& param)
                         { return std::string(param.param.name); });
} // namespace

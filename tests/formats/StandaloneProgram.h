#pragma once

#include "support/WaitFor.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarvo::vst2host
{
class VirtualDisplay;
}

namespace cambrel::test
{
using tarvo::test::waitFor;

/** The standalone program, started with a home of its own, the editor's
    online checks sent to a closed local port and its output in a log file.
    It finds no JACK server (and starts none) unless the environment given
    names one ("JACK_DEFAULT_SERVER=..."); those variables replace the test
    program's own. */
class StandaloneProgram
{
public:
    StandaloneProgram(const juce::File& home, const juce::File& log, std::vector<std::string> arguments = {},
                      std::vector<std::string> environment = {});
    /** Kills the program if it still runs. */
    ~StandaloneProgram();
    StandaloneProgram(const StandaloneProgram&) = delete;
    StandaloneProgram& operator=(const StandaloneProgram&) = delete;

    bool isStarted() const { return pid > 0; }
    void signal(int number) const;
    /** The wait status once it ended; nothing when it still runs after the time-out. */
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    juce::String output() const { return log.loadFileAsString(); }

private:
    juce::File log;
    pid_t pid = -1;
    std::optional<int> exitStatus;
};

/** The program's top-level window, seen and used through the X server of DISPLAY. */
class ProgramWindow
{
public:
    /** The window's content: the status bar over the 408 × 168 editor. */
    static constexpr int contentWidth = 408;
    static constexpr int contentHeight = 30 + 168;
    static constexpr int editorTop = 30;

    ProgramWindow();
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    /** Waits until a top-level window with this title is mapped and shows the editor. */
    bool find(const char* title);
    /** The window's content as the screen shows it; invalid when it cannot be read. */
    juce::Image capture() const;
    /** Clicks at a point of the editor, as a user would. */
    bool clickInEditor(int x, int y) const;
    /** Clicks the close button of the window's title bar, as a user would. */
    bool close() const;

private:
    std::optional<juce::Point<int>> contentOrigin() const;
    bool editorIsDrawn() const;

    void* display = nullptr;
    unsigned long window = 0;
};

/** The switch's button is drawn filled when B is chosen. */
bool showsB(const ProgramWindow& window);

/** Clicks at the switch, as a user picks the other source. */
bool clickSwitch(const ProgramWindow& window);

/** Clicks the window's close button until the program has ended, as a user
    clicks again when nothing happens: on a busy machine a click that arrives
    while the program is still starting can be lost. The exit status, or
    nothing when the program still runs after about a minute. */
std::optional<int> closeAndWaitForExit(const ProgramWindow& window, StandaloneProgram& program);

/** A test of the standalone program on a private X server, started once
    for the suite (the test skips when it cannot start): each test gets a
    folder of its own under the temporary home, with a home for the program
    in it. */
class StandaloneProgramTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    juce::File logFile(const juce::String& name) const { return folder.getChildFile(name + ".log"); }

    static std::unique_ptr<tarvo::vst2host::VirtualDisplay> display;
    juce::File folder;
    juce::File home;
};
} // namespace cambrel::test

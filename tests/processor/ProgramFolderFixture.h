#pragma once

#include "TestProcessor.h"

#include <gtest/gtest.h>
#include <memory>

namespace tarvo::test
{
/** The per-user programs folder, as the framework finds it under the test's home. */
inline juce::File programsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("com.velquist/Cambrel/programs");
}

/** A clock that moves only when told to. */
struct SteppedClock
{
    juce::Time now{2026, 11, 12, 22, 0};
    void advance(double seconds) { now = now + juce::RelativeTime::seconds(seconds); }
};

/** A processor with a switch, a level in decibels and an internal parameter,
    whose hooks can be watched. */
class StateProcessor : public TestProcessor
{
public:
    StateProcessor()
    {
        ab = addPlain("ab", 0.0f, 1.0f, 1.0f, 0.0f);
        level = addPlain("level", -100.0f, 6.0f, 0.0f, 0.0f, "dB");
        mix = addInternalParameter("mix", "Mix", {}, "%", {0.0f, 100.0f}, 50.0f, {});
    }

    juce::ValueTree& stateTree() { return state; }
    int storedCurrentProgram() const { return currentProgram; }

    void stateRestored() override
    {
        ++restoredCalls;
        if (onRestored)
            onRestored();
    }

    void stateAboutToBeSaved() override
    {
        ++aboutToBeSavedCalls;
        if (onAboutToBeSaved)
            onAboutToBeSaved();
    }

    Parameter* ab = nullptr;
    Parameter* level = nullptr;
    Parameter* mix = nullptr;
    int restoredCalls = 0;
    int aboutToBeSavedCalls = 0;
    std::function<void()> onRestored;
    std::function<void()> onAboutToBeSaved;
};

/** Every test starts and ends with an empty programs folder, and every
    processor it makes reads the test's stepped clock. */
class ProgramFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    static void clean() { (void)programsFolder().deleteRecursively(); }

    std::unique_ptr<StateProcessor> makeProcessor()
    {
        auto processor = std::make_unique<StateProcessor>();
        processor->setClock([this] { return clock.now; });
        return processor;
    }

    /** Writes a program file by hand, as another instance or the user would. */
    static void writeProgramFile(const juce::String& fileName, const juce::String& text)
    {
        (void)programsFolder().createDirectory();
        ASSERT_TRUE(programsFolder().getChildFile(fileName).replaceWithText(text, false, false, "\r\n"));
    }

    static juce::StringArray programNames(StateProcessor& processor)
    {
        juce::StringArray names;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            names.add(processor.getProgramName(i));
        return names;
    }

    static juce::StringArray fileNames()
    {
        juce::StringArray names;
        for (const auto& file : programsFolder().findChildFiles(juce::File::findFiles, false))
            names.add(file.getFileName());
        names.sort(false);
        return names;
    }

    SteppedClock clock;
};
} // namespace tarvo::test

// The readout's field with real keyboard focus, in a window: a press shows
// the value fully selected so typing replaces it, and leaving the field
// applies what was typed, unless Escape closed it.

#include "../EditorTestProcessor.h"
#include "WindowTestDisplay.h"
#include "editor/Readout.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
namespace
{
/** Starts the X server before any component is made: JUCE connects once. */
struct WithTestDisplay
{
    WithTestDisplay() { testDisplay(); }
};

class ReadoutFocus : public ::testing::Test, private WithTestDisplay
{
protected:
    void SetUp() override
    {
        if (!testDisplay().isRunning())
            GTEST_SKIP() << testDisplay().error();
        window.setBounds(0, 0, 200, 40);
        window.addAndMakeVisible(readout);
        window.addAndMakeVisible(elsewhere);
        readout.setBounds(0, 0, 92, 20);
        elsewhere.setBounds(100, 0, 60, 20);
        elsewhere.setWantsKeyboardFocus(true);
        window.addToDesktop(0);
        window.setVisible(true);
        // Keys reach a window only once the X server has given it the input
        // focus, which a freshly mapped window may not have yet.
        ASSERT_TRUE(pumpMessagesUntil(
            [this]
            {
                auto* peer = window.getPeer();
                if (peer == nullptr)
                    return false;
                if (!peer->isFocused())
                    giveInputFocus(peer->getNativeHandle());
                return peer->isFocused();
            },
            3000));
    }

    void TearDown() override { window.removeFromDesktop(); }

    void pressReadout()
    {
        readout.mouseDown(mouseAt(readout, {10.0f, 10.0f}, leftButton));
        pumpMessagesFor(30);
    }

    void type(const juce::String& text)
    {
        for (auto c : text)
            readout.getTextField().keyPressed(juce::KeyPress(static_cast<int>(c), {}, c));
    }

    EditorTestProcessor processor;
    Parameter* level = processor.addLevel();
    HostRecorder host{processor};
    juce::Component window;
    Readout readout{level};
    juce::TextButton elsewhere{"elsewhere"};
};

TEST_F(ReadoutFocus, APressSelectsTheWholeValueSoTypingReplacesIt)
{
    pressReadout();
    auto& field = readout.getTextField();
    ASSERT_TRUE(field.hasKeyboardFocus(false));
    EXPECT_EQ(field.getText(), "0.0 dB");
    EXPECT_EQ(field.getHighlightedRegion(), juce::Range<int>(0, 6));

    type("-4");
    EXPECT_EQ(field.getText(), "-4");
}

TEST_F(ReadoutFocus, ClickingElsewhereAppliesTheTypedNumberOnce)
{
    pressReadout();
    type("-4");
    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE(pumpMessagesUntil([&] { return !readout.isEditing(); }));
    EXPECT_FLOAT_EQ(level->getUserValue(), -4.0f);
    pumpMessagesFor(50);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
}

TEST_F(ReadoutFocus, ReturnAppliesOnceAndEscapeNeverEvenWhenFocusMovesOn)
{
    pressReadout();
    type("-4");
    readout.getTextField().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(pumpMessagesUntil([&] { return !readout.isEditing(); }));
    elsewhere.grabKeyboardFocus();
    pumpMessagesFor(50);
    EXPECT_FLOAT_EQ(level->getUserValue(), -4.0f);
    EXPECT_EQ(host.begins, 1);

    pressReadout();
    type("-9");
    readout.getTextField().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpMessagesUntil([&] { return !readout.isEditing(); }));
    elsewhere.grabKeyboardFocus();
    pumpMessagesFor(50);
    EXPECT_FLOAT_EQ(level->getUserValue(), -4.0f);
    EXPECT_EQ(host.begins, 1);
}
} // namespace
} // namespace tarvo::test

// The value readout: a press opens the field, Return or leaving it applies
// the leading number once as one gesture, Escape applies nothing.

#include "editor/Readout.h"

#include "EditorTestProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
namespace
{
class ReadoutFixture : public ::testing::Test
{
protected:
    // A 92 by 20 readout. Its field should cover these same bounds.
    ReadoutFixture() { readout.setBounds(0, 0, 92, 20); }

    // A left press inside the label opens the text field.
    void open() { readout.mouseDown(mouseAt(readout, {10.0f, 10.0f}, leftButton)); }

    /** Opens the field, replaces its text and ends with the given key. */
    void typeAndPress(const juce::String& text, const juce::KeyPress& key)
    {
        open();
        // Sets the text without a change notification, so only the key that follows decides what
        // is applied.
        readout.getTextField().setText(text, false);
        readout.getTextField().keyPressed(key);
        pumpMessagesFor(30); // the field reports keys through posted calls
    }

    EditorTestProcessor processor;
    // The level parameter starts at 0 dB. The typed cases below show it clamps to -100 to 6.
    Parameter* level = processor.addLevel();
    HostRecorder host{processor};
    Readout readout{level};
};

TEST_F(ReadoutFixture, ShowsTheValueTextWithoutBorderAndHidesTheField)
{
    EXPECT_EQ(readout.getText(), "0.0 dB");
    EXPECT_EQ(readout.getBorderSize(), juce::BorderSize<int>(0));
    EXPECT_FALSE(readout.getTextField().isVisible());
    EXPECT_EQ(readout.getTextField().getBounds(), readout.getLocalBounds());
}

TEST_F(ReadoutFixture, APressOpensTheFieldWithTheValueText)
{
    level->setUserValue(-3.25f);
    pumpMessagesFor(20);
    // The justification is set before opening, so this checks that the field copies it when it
    // opens.
    readout.setJustificationType(juce::Justification::centredTop);
    open();
    EXPECT_TRUE(readout.isEditing());
    EXPECT_TRUE(readout.getTextField().isVisible());
    EXPECT_EQ(readout.getTextField().getText(), level->getUserValueText());
    EXPECT_EQ(readout.getTextField().getJustificationType(),
              juce::Justification(juce::Justification::centredTop));
}

struct TypedCase
{
    const char* typed;
    float expected;
};

class ReadoutTyping : public ReadoutFixture, public ::testing::WithParamInterface<TypedCase>
{
};

TEST_P(ReadoutTyping, ReturnAppliesTheLeadingNumberOnceInOneGesture)
{
    // Starting at -50 means every case changes the value, including "loud", which applies 0.
    level->setUserValue(-50.0f);
    typeAndPress(GetParam().typed, juce::KeyPress(juce::KeyPress::returnKey));

    EXPECT_FLOAT_EQ(level->getUserValue(), GetParam().expected);
    EXPECT_FALSE(readout.isEditing());
    EXPECT_FALSE(readout.getTextField().isVisible());
    // The focus loss that closing the field reports does not apply it again.
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.changes.size(), 1);
    EXPECT_TRUE(pumpMessagesUntil([&] { return readout.getText() == level->getUserValueText(); }));
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadoutTyping,
                         ::testing::Values(TypedCase{"-12.5 dB", -12.5f}, TypedCase{"20", 6.0f},
                                           TypedCase{"loud", 0.0f}, TypedCase{"-300", -100.0f}));

TEST_F(ReadoutFixture, TheLabelShowsTheAppliedValueText)
{
    typeAndPress("-12.5 dB", juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(pumpMessagesUntil([&] { return readout.getText() == "-12.5 dB"; }));
}

TEST_F(ReadoutFixture, EscapeClosesWithoutApplyingAndALaterFocusLossChangesNothing)
{
    typeAndPress("-40", juce::KeyPress(juce::KeyPress::escapeKey));
    // A focus loss after Escape must not apply the text left in the closed field.
    readout.editorFocusLost(readout.getTextField());
    pumpMessagesFor(20);
    EXPECT_FLOAT_EQ(level->getUserValue(), 0.0f);
    EXPECT_FALSE(readout.isEditing());
    EXPECT_EQ(host.begins, 0);
    EXPECT_TRUE(host.changes.isEmpty());
}

TEST_F(ReadoutFixture, LeavingTheOpenFieldAppliesLikeReturn)
{
    open();
    readout.getTextField().setText("-7", false);
    // Losing focus while open applies -7 within one gesture, as Return would.
    readout.editorFocusLost(readout.getTextField());
    EXPECT_FLOAT_EQ(level->getUserValue(), -7.0f);
    EXPECT_FALSE(readout.isEditing());
    EXPECT_EQ(host.begins, 1);
}

TEST_F(ReadoutFixture, AutomationWhileTypingUpdatesTheLabelNotTheField)
{
    open();
    readout.getTextField().setText("-20", false);
    // Normalised 0.5 from the host should update the label's text while the typed "-20" stays in
    // the open field.
    level->setValue(0.5f); // the host moves the value
    ASSERT_TRUE(pumpMessagesUntil([&] { return readout.getText() == level->getUserValueText(); }));
    EXPECT_EQ(readout.getTextField().getText(), "-20");
    EXPECT_TRUE(readout.isEditing());
}

TEST_F(ReadoutFixture, ApplyingTheShownValueTellsTheHostOnlyTheGesture)
{
    // Applying the value already shown still opens and closes a gesture but sends no change.
    typeAndPress(level->getUserValueText(), juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(host.changes.isEmpty());
}

TEST_F(ReadoutFixture, PaintsNothingWhileTyping)
{
    // Counts the pixels with any alpha that the label alone paints into a 92 by 20 image.
    const auto render = [this]
    {
        juce::Image image(juce::Image::ARGB, 92, 20, true);
        juce::Graphics g(image);
        readout.paint(g); // the label itself; the field paints as its child
        int lit = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 92; ++x)
                lit += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return lit;
    };
    readout.setColour(juce::Label::textColourId, juce::Colours::white);
    EXPECT_GT(render(), 0);
    open();
    // While the field is open, the label paints nothing, so its text cannot show beneath the
    // field.
    EXPECT_EQ(render(), 0);
}
} // namespace
} // namespace tarvo::test

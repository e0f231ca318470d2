// The A/B editor as the processor creates it: size, where every element
// sits, and what it shows of the parameters. Headless.

#include "BlindTestSettings.h"
#include "CambrelAudioProcessor.h"
#include "CambrelAudioProcessorEditor.h"
#include "editor/Knob.h"
#include "editor/Switch.h"
#include "support/MessagePump.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace
{
using Bounds = juce::Rectangle<int>;

/** Bounds of a descendant in the editor's coordinates. */
Bounds inEditor(juce::Component& editor, juce::Component& child)
{
    // getBounds is relative to the child's parent, so the area is converted from that parent; this
    // works at any nesting depth.
    return editor.getLocalArea(child.getParentComponent(), child.getBounds());
}

class CambrelEditor : public ::testing::Test
{
protected:
    // The editor starts the online checks: in tests they go to a closed local port.
    CambrelEditor() { setenv("TARVO_WEBSITE_URL_OVERRIDE", "http://127.0.0.1:9", 1); }

    std::unique_ptr<juce::AudioProcessorEditor> open()
    {
        // createEditor returns a raw pointer. Wrapping it makes each test own the editor, and
        // resetting it stands in for closing the window.
        return std::unique_ptr<juce::AudioProcessorEditor>(processor.createEditor());
    }

    // Members are constructed before the constructor body, so the processor exists before the
    // variable is set, but no editor does.
    CambrelAudioProcessor processor;
};

TEST_F(CambrelEditor, ProcessorOffersAnEditorAndKeepsTrackOfIt)
{
    EXPECT_TRUE(processor.hasEditor());
    auto editor = open();
    ASSERT_NE(dynamic_cast<CambrelAudioProcessorEditor*>(editor.get()), nullptr);
    // The editor opens at a fixed 408 × 168 and cannot be resized.
    EXPECT_EQ(editor->getWidth(), 408);
    EXPECT_EQ(editor->getHeight(), 168);
    EXPECT_FALSE(editor->isResizable());
}

TEST_F(CambrelEditor, EveryElementSitsWhereTheWindowLayoutSays)
{
    auto owned = open();
    auto& editor = *dynamic_cast<CambrelAudioProcessorEditor*>(owned.get());
    auto* matchToggle = dynamic_cast<tarvo::Toggle*>(editor.componentForId("match"));
    auto* alignToggle = dynamic_cast<tarvo::Toggle*>(editor.componentForId("align"));
    auto* deltaToggle = dynamic_cast<tarvo::Toggle*>(editor.componentForId("delta"));
    auto* abSwitch = dynamic_cast<tarvo::Switch*>(editor.componentForId("ab"));
    auto* levelKnob = dynamic_cast<tarvo::Knob*>(editor.componentForId("level"));
    ASSERT_NE(matchToggle, nullptr);
    ASSERT_NE(alignToggle, nullptr);
    ASSERT_NE(deltaToggle, nullptr);
    ASSERT_NE(abSwitch, nullptr);
    ASSERT_NE(levelKnob, nullptr);
    // Exactly five parameter controls are built.
    ASSERT_EQ(editor.controls.size(), 5);

    struct Expected
    {
        const char* what;
        juce::Component* component;
        Bounds bounds;
    };
    // Top-row buttons are 20 × 20 at y 5, 5 px apart. The grid row starts at y 64 with four 100 ×
    // 100 cells at x 4, 104, 204 and 304. A toggle's 88 px splits into a 42 px name, a 4 px gap
    // and a 42 px button.
    const Expected expected[] = {{"web button", &editor.webButton, {5, 5, 20, 20}},
                                 {"news button", &editor.newsButton, {30, 5, 20, 20}},
                                 {"update button", &editor.updateButton, {333, 5, 20, 20}},
                                 {"blind test button", &editor.blindButton, {358, 5, 20, 20}},
                                 {"help button", &editor.helpButton, {383, 5, 20, 20}},
                                 {"programs box", &editor.programsBox, {129, 30, 100, 20}},
                                 {"add button", &editor.addButton, {234, 30, 20, 20}},
                                 {"delete button", &editor.deleteButton, {259, 30, 20, 20}},
                                 {"first cell", &editor.toggles, {4, 64, 100, 100}},
                                 {"match toggle", matchToggle, {10, 78, 88, 22}},
                                 {"match name", &matchToggle->name, {10, 78, 42, 22}},
                                 {"match button", &matchToggle->button, {56, 78, 42, 22}},
                                 {"align toggle", alignToggle, {10, 104, 88, 22}},
                                 {"delta toggle", deltaToggle, {10, 130, 88, 22}},
                                 {"delta button", &deltaToggle->button, {56, 130, 42, 22}},
                                 {"ab switch", abSwitch, {104, 64, 100, 100}},
                                 {"ab label", &abSwitch->name, {109, 84, 90, 20}},
                                 {"ab button", &abSwitch->button, {109, 104, 90, 20}},
                                 {"level knob", levelKnob, {204, 64, 100, 100}},
                                 {"level label", &levelKnob->name, {208, 68, 92, 20}},
                                 {"level rotary", &levelKnob->knob, {210, 90, 88, 48}},
                                 {"level readout", &levelKnob->value, {208, 140, 92, 20}},
                                 {"loudness readout", &editor.loudness, {304, 64, 100, 100}}};
    // All bounds are compared in editor coordinates, so the cells' nesting does not matter.
    for (const auto& e : expected)
        EXPECT_EQ(inEditor(editor, *e.component), e.bounds) << e.what;

    EXPECT_EQ(editor.webButton.getButtonText(), "V");
    EXPECT_EQ(editor.blindButton.getButtonText(), "T");
    EXPECT_EQ(matchToggle->name.getText(), "Match");
    EXPECT_EQ(matchToggle->button.getButtonText(), "Off");
    EXPECT_EQ(alignToggle->name.getText(), "Align");
    EXPECT_EQ(deltaToggle->name.getText(), juce::String::fromUTF8("\xce\x94"));
    EXPECT_EQ(deltaToggle->button.getButtonText(), "Off");
    EXPECT_EQ(abSwitch->name.getText(), "A / B");
    EXPECT_EQ(levelKnob->name.getText(), "Level");
    EXPECT_EQ(levelKnob->value.getText(), "0.0 dB");
    // The knob's rotary uses a skew factor of 5.
    EXPECT_DOUBLE_EQ(levelKnob->knob.getSkewFactor(), 5.0);
    EXPECT_EQ(editor.programsBox.getText(), "Default");
}

TEST_F(CambrelEditor, ShowsTheChoiceMadeWhileNoEditorWasOpen)
{
    // setValue takes the normalised 0..1 value, as a host sends it; 1 selects B for "ab".
    processor.getParameter("ab")->setValue(1.0f); // as the host would
    processor.getParameter("level")->setValue(0.5f);
    auto owned = open();
    auto& editor = *dynamic_cast<CambrelAudioProcessorEditor*>(owned.get());
    auto* abSwitch = dynamic_cast<tarvo::Switch*>(editor.componentForId("ab"));
    ASSERT_NE(abSwitch, nullptr);
    EXPECT_EQ(abSwitch->button.getButtonText(), "B");
    EXPECT_TRUE(abSwitch->button.getToggleState());
    auto* levelKnob = dynamic_cast<tarvo::Knob*>(editor.componentForId("level"));
    // Compares with the parameter's own text, so the test holds whatever normalised 0.5 maps to.
    EXPECT_EQ(levelKnob->value.getText(), processor.getParameter("level")->getUserValueText());
}

TEST_F(CambrelEditor, ANewEditorIsFullSizeWhateverTheLastOneWas)
{
    {
        auto first = open();
        // This size is gone when the first editor is destroyed at the end of the scope.
        first->setSize(600, 400);
    }
    auto second = open();
    EXPECT_EQ(second->getWidth(), 408);
    EXPECT_EQ(second->getHeight(), 168);
}

TEST_F(CambrelEditor, EveryCellIsDrawnAndTheSwitchIsDrawnOnForB)
{
    auto owned = open();
    // Returns true only when every pixel in the area has exactly the ARGB value compared against.
    // Any other pixel means something was drawn there.
    const auto dark = [](const juce::Image& image, Bounds area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt(x, y).getARGB() != 0xff000000u)
                    return false;
        return true;
    };
    auto image = owned->createComponentSnapshot(owned->getLocalBounds());
    EXPECT_FALSE(dark(image, {9, 104, 90, 20})) << "the match switch is drawn";
    EXPECT_FALSE(dark(image, {304, 64, 100, 100})) << "the loudness readout is drawn";
    EXPECT_FALSE(dark(image, {210, 90, 88, 48})) << "the knob is drawn";
    // (113, 107) lies inside the "ab" button's bounds at 109, 104, just in from its edge. It is
    // dark while A shows only a frame and bright once B fills the button.
    EXPECT_TRUE(image.getPixelAt(113, 107).getBrightness() < 0.2f) << "A: the button is a frame";

    auto* ab = dynamic_cast<CambrelAudioProcessorEditor&>(*owned).componentForId("ab");
    dynamic_cast<tarvo::Switch*>(ab)->button.triggerClick();
    // triggerClick is delivered through the message loop, so messages are pumped until the toggle
    // state flips before the next snapshot.
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil(
        [&] { return dynamic_cast<tarvo::Switch*>(ab)->button.getToggleState(); }));
    image = owned->createComponentSnapshot(owned->getLocalBounds());
    EXPECT_TRUE(image.getPixelAt(113, 107).getBrightness() > 0.8f) << "B: the button is filled";
    // The click reaches the processor's "ab" parameter, not just the button.
    EXPECT_EQ(processor.parameterIntValue("ab"), 1);
}

TEST_F(CambrelEditor, TheReadoutShowsTheProcessorsReadings)
{
    auto owned = open();
    auto& editor = *dynamic_cast<CambrelAudioProcessorEditor*>(owned.get());
    EXPECT_TRUE(editor.loudness.isVisible());
    editor.loudness.refresh();
    // The readout must show exactly what describe makes of the processor's current readings.
    EXPECT_EQ(editor.loudness.shown(), LoudnessReadout::describe(processor.getLoudnessReadings()));
    EXPECT_GT(editor.loudness.refreshIntervalMilliseconds(), 0);
    EXPECT_LE(editor.loudness.refreshIntervalMilliseconds(), 100) << "at least ten times a second";
}

} // namespace

namespace
{
TEST_F(CambrelEditor, ClosingTheEditorDuringABlindTestGivesTheOutputBackToAb)
{
    auto owned = open();
    // The BlindTest belongs to the editor and plays through the processor's blind playback.
    auto& test = dynamic_cast<CambrelAudioProcessorEditor&>(*owned).getBlindTest();
    test.start({cambrel::BlindMode::abx, 16});
    test.play(cambrel::Choice::x);
    EXPECT_TRUE(processor.getBlindPlayback().isRunning());
    // Destroying the editor must end blind playback and hand the output back to "ab".
    owned.reset();
    EXPECT_FALSE(processor.getBlindPlayback().isRunning());
}
} // namespace

namespace
{
TEST_F(CambrelEditor, TheBlindTestPanelCoversTheGridRowWhileOpenAndBackGivesItBack)
{
    // Seven trials are saved before opening, so the panel's set-up view must read them from the
    // settings file.
    cambrel::saveBlindTestSettings(processor, {cambrel::BlindMode::abx, 7});
    auto owned = open();
    auto& editor = dynamic_cast<CambrelAudioProcessorEditor&>(*owned);
    EXPECT_FALSE(editor.isBlindTestOpen());

    editor.blindButton.triggerClick();
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return editor.isBlindTestOpen(); }));
    // The panel spans all four grid cells: x 4 to 404, y 64 to 164.
    EXPECT_EQ(inEditor(editor, editor.blindPanel), Bounds(4, 64, 400, 100)) << "the four cells";
    EXPECT_EQ(editor.getWidth(), 408);
    EXPECT_EQ(editor.getHeight(), 168);
    editor.setVisible(true); // hit-testing asks for a visible editor
    EXPECT_TRUE(editor.blindPanel.isVisible());
    EXPECT_TRUE(editor.blindPanel.isOpaque());
    // (50, 150) lies in the first cell, so without the panel it would hit the toggles.
    EXPECT_TRUE(&editor.blindPanel == editor.getComponentAt(50, 150) ||
                editor.blindPanel.isParentOf(editor.getComponentAt(50, 150)))
        << "clicks on the grid reach the panel, not the switches";
    EXPECT_EQ(editor.blindPanel.view(), BlindTestPanel::View::setUp);
    EXPECT_EQ(editor.blindPanel.chosenSettings().trials, 7) << "from the settings file";
    EXPECT_TRUE(editor.blindPanel.lineText().contains("matching is off"));

    editor.blindPanel.startButton.triggerClick();
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return editor.getBlindTest().isRunning(); }));
    EXPECT_TRUE(processor.getBlindPlayback().isRunning());

    // Back closes the panel, which must also abandon the running test.
    editor.blindPanel.backButton.triggerClick();
    ASSERT_TRUE(tarvo::test::pumpMessagesUntil([&] { return !editor.isBlindTestOpen(); }));
    EXPECT_FALSE(editor.getBlindTest().isRunning()) << "closing abandons the test";
    EXPECT_FALSE(processor.getBlindPlayback().isRunning());
    EXPECT_FALSE(editor.blindButton.getToggleState());
    // With the panel gone, the same point reaches the toggles cell again.
    EXPECT_TRUE(editor.toggles.isParentOf(editor.getComponentAt(50, 150)));
}
} // namespace

// Sliders, buttons and combo boxes bound to parameters, driven by synthetic
// mouse events and widget calls on the real components.

#include "EditorTestProcessor.h"
#include "editor/PluginButton.h"
#include "editor/PluginComboBox.h"
#include "editor/PluginSlider.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
namespace
{
/** A horizontal slider 200 pixels wide on a parameter -10..10 with default 3. */
class SliderFixture : public ::testing::Test
{
protected:
    // The slider already exists when the body runs, since members are built first. Setting -5 and
    // pumping messages lets it take up the new value through the parameter's notification, as the
    // first test expects. Tests then expect the host recorder to show no begins or changes from
    // this set.
    SliderFixture()
    {
        parameter->setUserValue(-5.0f);
        slider.setBounds(0, 0, 200, 20);
        pumpMessagesFor(20);
    }

    // Presses at the first x, sends a drag for every x including the first, and releases at the
    // last x, all at y 10, mid-height in the 20-pixel slider. Each later event also gets the press
    // point. With 200 pixels spanning 20 units, each pixel is about 0.1 unit, so a drag ending at
    // x 180 lands well above 5.
    void drag(int modifiers, std::initializer_list<float> xs)
    {
        const juce::Point<float> start(*xs.begin(), 10.0f);
        slider.mouseDown(mouseAt(slider, start, modifiers));
        for (auto x : xs)
            slider.mouseDrag(mouseAt(slider, {x, 10.0f}, modifiers, start, true));
        slider.mouseUp(mouseAt(slider, {*(xs.end() - 1), 10.0f}, modifiers, start, true));
    }

    // Members are destroyed in reverse order, so the slider goes first and can still close a
    // gesture while the recorder and processor exist.
    EditorTestProcessor processor;
    // Range -10 to 10 with interval 0, so values are continuous, and default 3, which alt-click
    // restores.
    Parameter* parameter = processor.add("p", -10.0f, 10.0f, 0.0f, 3.0f);
    HostRecorder host{processor};
    PluginSlider slider{parameter, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox};
};

TEST_F(SliderFixture, StartsAtTheParameterValueOverItsWholeRange)
{
    EXPECT_DOUBLE_EQ(slider.getValue(), -5.0);
    EXPECT_DOUBLE_EQ(slider.getMinimum(), -10.0);
    EXPECT_DOUBLE_EQ(slider.getMaximum(), 10.0);
    EXPECT_DOUBLE_EQ(slider.getInterval(), 0.0);
}

TEST_F(SliderFixture, OneLeftDragIsOneGestureHoweverManyValuesItPasses)
{
    drag(leftButton, {20.0f, 60.0f, 100.0f, 140.0f, 180.0f});
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    // Each step of the drag may send a value, but all of them fall between one begin and one end.
    EXPECT_GE(host.changes.size(), 3);
    EXPECT_GT(parameter->getUserValue(), 5.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(slider.getValue()), parameter->getUserValue());
}

TEST_F(SliderFixture, AltClickReturnsToTheDefaultWithoutAGestureOrDrag)
{
    // Alt with the left press resets the value, and the later move to 150 is expected to leave it
    // at the default.
    drag(leftButton | altKey, {20.0f, 150.0f});
    EXPECT_FLOAT_EQ(parameter->getUserValue(), 3.0f);
    EXPECT_EQ(host.begins, 0);
    EXPECT_EQ(host.ends, 0);
    ASSERT_EQ(host.changes.size(), 1);
    // The host is sent the normalised value: 3 in -10 to 10 gives (3 + 10) / 20 = 0.65.
    EXPECT_FLOAT_EQ(host.changes[0], parameter->getValue());

    // The slider follows with the parameter's next notification.
    EXPECT_TRUE(pumpMessagesUntil([&] { return slider.getValue() == 3.0; }));
}

TEST_F(SliderFixture, RightAndMiddleButtonsChangeNothingAndOpenNothing)
{
    // Both buttons run on the same fixture, so the second pass also shows that neither button left
    // anything behind.
    for (auto button : {rightButton, middleButton})
    {
        drag(button, {20.0f, 100.0f, 180.0f});
        pumpMessagesFor(20);
        EXPECT_FLOAT_EQ(parameter->getUserValue(), -5.0f);
        EXPECT_EQ(host.begins, 0);
        EXPECT_TRUE(host.changes.isEmpty());
        // No modal component is open, so neither button brought up a popup.
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

TEST_F(SliderFixture, ADragEndedByAnotherButtonStillClosesItsGesture)
{
    // Left down and dragged; the right button, pressed meanwhile, is released
    // last, so the mouse-up carries only the right button.
    const juce::Point<float> start(20.0f, 10.0f);
    slider.mouseDown(mouseAt(slider, start, leftButton));
    slider.mouseDrag(mouseAt(slider, {100.0f, 10.0f}, leftButton, start, true));
    slider.mouseUp(mouseAt(slider, {100.0f, 10.0f}, rightButton, start, true));
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);

    // The parameter's gesture is closed: the next drag is the host's next gesture.
    drag(leftButton, {20.0f, 60.0f});
    EXPECT_EQ(host.begins, 2);
    EXPECT_EQ(host.ends, 2);
    // And a right-button release outside any drag still does nothing.
    slider.mouseUp(mouseAt(slider, {100.0f, 10.0f}, rightButton));
    EXPECT_EQ(host.ends, 2);
}

TEST_F(SliderFixture, FollowsChangesFromElsewhere)
{
    // Normalised 1.0 is the top of the range, so the slider should show 10.
    parameter->setValue(1.0f); // as host automation
    EXPECT_TRUE(pumpMessagesUntil([&] { return slider.getValue() == 10.0; }));
    EXPECT_TRUE(host.changes.isEmpty()) << "a value from the host is not sent back";
}

TEST(PluginSliderLifetime, DestroyedMidDragClosesItsGesture)
{
    EditorTestProcessor processor;
    auto* parameter = processor.add("p", -10.0f, 10.0f);
    HostRecorder host{processor};
    {
        PluginSlider slider(parameter, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setBounds(0, 0, 200, 20);
        const juce::Point<float> start(20.0f, 10.0f);
        slider.mouseDown(mouseAt(slider, start, leftButton));
        slider.mouseDrag(mouseAt(slider, {150.0f, 10.0f}, leftButton, start, true));
        EXPECT_EQ(host.begins, 1);
    }
    // The slider's destructor ended the gesture begun by its drag.
    EXPECT_EQ(host.ends, 1);

    // A later user action is a gesture of its own at the host.
    parameter->setUserValueAsUserAction(2.0f);
    // One more begin and one more end show that no gesture was left open.
    EXPECT_EQ(host.begins, 2);
    EXPECT_EQ(host.ends, 2);
}

TEST(PluginSliderSnapping, ShowsTheSnappedValueAtOnce)
{
    EditorTestProcessor processor;
    auto* parameter = processor.add("steps", 0.0f, 4.0f, 1.0f, 0.0f);
    PluginSlider slider(parameter, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);

    // With interval 1 over 0 to 4, 2.4 snaps to 2 in both the parameter and the slider during the
    // call. The later pump checks that no notification moves the slider back to 2.4.
    slider.setValue(2.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(parameter->getUserValue(), 2.0f);
    EXPECT_DOUBLE_EQ(slider.getValue(), 2.0);
    pumpMessagesFor(20);
    EXPECT_DOUBLE_EQ(slider.getValue(), 2.0);
}

TEST(PluginButtonOnAb, ShowsAThenClickMakesBInOneGestureAndIsDrawnOnAfterTheUpdate)
{
    EditorTestProcessor processor;
    auto* ab = processor.addAb();
    HostRecorder host(processor);
    PluginButton button(ab);

    EXPECT_EQ(button.getButtonText(), "A");
    EXPECT_FALSE(button.getToggleState());

    button.triggerClick();
    // The value changes asynchronously, so the text is checked only after the parameter reads 1.
    // The toggle state follows later still.
    ASSERT_TRUE(pumpMessagesUntil([&] { return ab->getUserValue() == 1.0f; }));
    EXPECT_EQ(button.getButtonText(), "B");
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_TRUE(pumpMessagesUntil([&] { return button.getToggleState(); }));

    button.triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return ab->getUserValue() == 0.0f; }));
    EXPECT_EQ(button.getButtonText(), "A");
    EXPECT_TRUE(pumpMessagesUntil([&] { return !button.getToggleState(); }));
    EXPECT_EQ(host.begins, 2);
}

TEST(PluginButtonOnSteps, SwitchesBetweenZeroAndOneNeverToTheEnd)
{
    EditorTestProcessor processor;
    // Starts at 3, a non-zero value, so the button starts on. Clicks then go 3 to 0, 0 to 1 and 1
    // to 0, never to 4.
    auto* parameter = processor.add("steps", 0.0f, 4.0f, 1.0f, 3.0f);
    PluginButton button(parameter);
    EXPECT_TRUE(button.getToggleState());

    button.triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return parameter->getUserValue() == 0.0f; }));
    button.triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return parameter->getUserValue() == 1.0f; }));
    button.triggerClick();
    ASSERT_TRUE(pumpMessagesUntil([&] { return parameter->getUserValue() == 0.0f; }));
}

struct ComboCase
{
    // The parameter's range and interval, then the expected number of items, the index to choose
    // and the value that choice should give.
    float start, end, interval;
    int items;
    int chosenIndex;
    float expected;
};

class PluginComboBoxChoices : public ::testing::TestWithParam<ComboCase>
{
};

TEST_P(PluginComboBoxChoices, OneItemPerWholeUnitAndAChoiceSetsItsValueInOneGesture)
{
    const auto c = GetParam();
    EditorTestProcessor processor;
    // The parameter starts at the range end, so the last item starts selected. Its text formatter
    // gives one decimal, for example "item 2.0".
    auto* parameter = processor.add("choice", c.start, c.end, c.interval, c.end, {},
                                    [](const Parameter&, float v) { return "item " + juce::String(v, 1); });
    HostRecorder host(processor);
    PluginComboBox box(parameter);

    ASSERT_EQ(box.getNumItems(), c.items);
    for (int i = 0; i < c.items; ++i)
    {
        // Item IDs start at 1 while indices start at 0.
        EXPECT_EQ(box.getItemId(i), i + 1);
        EXPECT_EQ(box.getItemText(i), "item " + juce::String(c.start + static_cast<float>(i), 1));
    }
    EXPECT_EQ(box.getSelectedItemIndex(), c.items - 1);

    // A synchronous selection must set the value and close one gesture before the call returns.
    box.setSelectedItemIndex(c.chosenIndex, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(parameter->getUserValue(), c.expected);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
}

// 0 to 3 gives four items, and index 2 gives 2. 1 to 3 gives three items, and index 0 gives 1. 0
// to 2 with interval 0.5 still gives three items (0, 1, 2), and index 1 gives 1.
INSTANTIATE_TEST_SUITE_P(Ranges, PluginComboBoxChoices,
                         ::testing::Values(ComboCase{0.0f, 3.0f, 1.0f, 4, 2, 2.0f},
                                           ComboCase{1.0f, 3.0f, 1.0f, 3, 0, 1.0f},
                                           // Items per whole unit whatever the interval.
                                           ComboCase{0.0f, 2.0f, 0.5f, 3, 1, 1.0f}));

TEST(PluginComboBoxFollowing, SelectsTheTruncatedIndexOfLaterValues)
{
    EditorTestProcessor processor;
    auto* parameter = processor.add("choice", 0.0f, 3.0f, 0.0f, 0.0f);
    PluginComboBox box(parameter);
    // 2.7 should select index 2, not the rounded 3.
    parameter->setUserValue(2.7f);
    EXPECT_TRUE(pumpMessagesUntil([&] { return box.getSelectedItemIndex() == 2; }));
}

TEST(ControlLifetime, DestroyingControlsWithANotificationPendingIsSafe)
{
    EditorTestProcessor processor;
    auto* parameter = processor.add("p", 0.0f, 1.0f, 1.0f, 0.0f);
    {
        PluginSlider slider(parameter, juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        PluginButton button(parameter);
        PluginComboBox box(parameter);
        // The value change is still waiting to be delivered when all three controls are destroyed.
        parameter->setUserValue(1.0f);
    }
    // The test passes if this pump finishes without touching the destroyed controls.
    pumpMessagesFor(50); // the pending notification finds no listener
    SUCCEED();
}
} // namespace
} // namespace tarvo::test

// Parameter components: how each kind lays out its children, and tooltips.

#include "EditorTestProcessor.h"
#include "editor/Knob.h"
#include "editor/Switch.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
namespace
{
using Bounds = juce::Rectangle<int>;

class ParamComponentLayout : public ::testing::Test
{
protected:
    EditorTestProcessor processor;
    Parameter* level = processor.addLevel();
    Parameter* choice = processor.add("choice", 0.0f, 3.0f, 1.0f);
};

// Everything is inset 4: the name takes the top 20, the value the bottom 20, and the knob fills
// the gap inset 2 more, 100 - 8 - 40 - 4 = 48 high. At 30 high the name keeps 20, the value gets
// the 2 left and the knob none.
TEST_F(ParamComponentLayout, Knob)
{
    Knob knob(level, false);
    knob.setSize(100, 100);
    EXPECT_EQ(knob.name.getBounds(), Bounds(4, 4, 92, 20));
    EXPECT_EQ(knob.value.getBounds(), Bounds(4, 76, 92, 20));
    EXPECT_EQ(knob.knob.getBounds(), Bounds(6, 26, 88, 48));

    knob.setSize(100, 30); // too low for all three
    EXPECT_EQ(knob.name.getBounds(), Bounds(4, 4, 92, 20));
    EXPECT_EQ(knob.value.getBounds(), Bounds(4, 24, 92, 2));
    EXPECT_EQ(knob.knob.getWidth(), 88);
    EXPECT_EQ(knob.knob.getHeight(), 0);
}

TEST_F(ParamComponentLayout, KnobSetUp)
{
    Knob knob(level, false);
    EXPECT_EQ(knob.name.getText(), "Level");
    EXPECT_EQ(knob.knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The skew comes from the level parameter's range, which uses 5.
    EXPECT_DOUBLE_EQ(knob.knob.getSkewFactor(), 5.0);
    EXPECT_FALSE(knob.knob.getProperties().contains("fromCentre"));
    EXPECT_EQ(knob.value.getJustificationType(), juce::Justification(juce::Justification::centredTop));
    EXPECT_EQ(knob.name.getJustificationType(), juce::Justification(juce::Justification::centredBottom));
    EXPECT_FLOAT_EQ(knob.value.getFont().getHeight(), 15.0f);
    ASSERT_EQ(knob.getNumChildComponents(), 3);
    EXPECT_EQ(knob.getChildComponent(0), &knob.name);
    EXPECT_EQ(knob.getChildComponent(2), &knob.knob);

    // The second constructor argument adds the fromCentre property that the look and feel reads.
    Knob bipolar(level, true);
    EXPECT_TRUE(bipolar.knob.getProperties().contains("fromCentre"));
}

TEST_F(ParamComponentLayout, HorizontalFader)
{
    // The name takes 90 pixels after the 4 inset and the value the last 30, from 266 to 296; the
    // fader fills the gap with 2 pixels each side and 2 more above and below, 168 by 28.
    HorizontalFader fader(level, false);
    fader.setSize(300, 40);
    EXPECT_EQ(fader.name.getBounds(), Bounds(4, 4, 90, 32));
    EXPECT_EQ(fader.value.getBounds(), Bounds(266, 4, 30, 32));
    EXPECT_EQ(fader.fader.getBounds(), Bounds(96, 6, 168, 28));
    EXPECT_EQ(fader.fader.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_FLOAT_EQ(fader.name.getFont().getHeight(), 11.0f);
    EXPECT_FLOAT_EQ(fader.value.getFont().getHeight(), 10.0f);
    EXPECT_EQ(fader.name.getJustificationType(), juce::Justification(juce::Justification::centredRight));
}

TEST_F(ParamComponentLayout, SwitchCentresItsRowAndMovesDownWhenLow)
{
    // Rows are 20 high and 90 wide inside a 5 inset; the button is centred, 50 - 10 = 40, with the
    // name above. At 30 high that would put the name at 5 - 20 = -15, so both move down until the
    // name starts at 0.
    Switch control(choice);
    control.setSize(100, 100);
    EXPECT_EQ(control.button.getBounds(), Bounds(5, 40, 90, 20));
    EXPECT_EQ(control.name.getBounds(), Bounds(5, 20, 90, 20));

    control.setSize(100, 30);
    EXPECT_EQ(control.button.getBounds(), Bounds(5, 20, 90, 20));
    EXPECT_EQ(control.name.getBounds(), Bounds(5, 0, 90, 20));
    // The switch shows the parameter's short name, which the test processor builds as the uid
    // followed by short.
    EXPECT_EQ(control.name.getText(), "choice short");
}

TEST_F(ParamComponentLayout, SelectIsWideBesideItsNameOrTallBelowIt)
{
    // Wide, the combo box fills the space right of the 90-pixel name column with a 2-pixel inset,
    // 96 to 294 and 2 to 38; tall, it takes the switch's rows, button at 40 and name at 20 in a 5
    // inset.
    Select select(choice);
    select.setSize(300, 40);
    EXPECT_EQ(select.name.getBounds(), Bounds(4, 4, 90, 32));
    EXPECT_EQ(select.comboBox.getBounds(), Bounds(96, 2, 198, 36));
    EXPECT_EQ(select.name.getJustificationType(), juce::Justification(juce::Justification::centredRight));
    EXPECT_FLOAT_EQ(select.name.getFont().getHeight(), 11.0f);

    select.setSize(200, 100); // twice as wide as high is still tall
    EXPECT_EQ(select.comboBox.getBounds(), Bounds(5, 40, 190, 20));
    EXPECT_EQ(select.name.getBounds(), Bounds(5, 20, 190, 20));
    // The wide layout's name style stays.
    EXPECT_EQ(select.name.getJustificationType(), juce::Justification(juce::Justification::centredRight));
}

TEST_F(ParamComponentLayout, ATooltipReachesEveryDirectChildButNotTheTextField)
{
    Knob knob(level, false);
    knob.setTooltip("Output level");
    EXPECT_EQ(knob.getTooltip(), "Output level");
    EXPECT_EQ(knob.name.getTooltip(), "Output level");
    EXPECT_EQ(knob.value.getTooltip(), "Output level");
    EXPECT_EQ(knob.knob.getTooltip(), "Output level");
    // The value's inner text field keeps an empty tooltip, so only direct children receive it.
    EXPECT_EQ(knob.value.getTextField().getTooltip(), "");
}
} // namespace
} // namespace tarvo::test

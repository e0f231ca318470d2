// The component viewer's line for one component: class, name, bounds and
// flags in fixed columns, padded exactly.

#include "gui/ComponentLine.h"

#include "gui/ComponentClassName.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
namespace
{
// The anonymous namespace shows up in the reported class name; the constructor fills the Opaque
// column.
struct OpaquePanel : juce::Component
{
    OpaquePanel() { setOpaque(true); }
};

std::string spaces(int count)
{
    return std::string(static_cast<size_t>(count), ' ');
}

TEST(ComponentLine, ColumnsArePaddedToSixtyTwentyTwentyEightAndEleven)
{
    juce::TextButton button("Play");
    button.setBounds(1, 2, 30, 40);
    // Widths trace as 18 + 42 = 60 for the class, 7 + 13 = 20 for the quoted name, 12 + 8 = 20 for
    // the bounds, and unset flags leave 8 and 11 spaces.
    EXPECT_EQ(componentLine(button).toStdString(), "[juce::TextButton]" + spaces(42) + " \"Play\"" +
                                                       spaces(13) + " (1 2 30 40)" + spaces(8) + spaces(8) +
                                                       spaces(11));

    OpaquePanel panel;
    panel.setName("a name of twenty-five ch");
    panel.setBounds(-5, 0, 1200, 7);
    panel.setPaintingIsUnclipped(true);
    // The 27-character quoted name overflows its column and is kept whole; the 14-character bounds
    // after it still pad to 20.
    EXPECT_EQ(componentLine(panel).toStdString(), "[tarvo::test::(anonymous namespace)::OpaquePanel]" +
                                                      spaces(11) + " \"a name of twenty-five ch\"" +
                                                      " (-5 0 1200 7)" + spaces(6) + " Opaque" + spaces(1) +
                                                      " Unclipped" + spaces(1));
}

TEST(ComponentLine, ClassNamesAreTheDynamicTypesWithoutAPrefix)
{
    OpaquePanel panel;
    // Passed as a base reference, so the name must come from the dynamic type.
    const juce::Component& asBase = panel;
    EXPECT_EQ(componentClassName(asBase), "tarvo::test::(anonymous namespace)::OpaquePanel");
    juce::Slider slider;
    EXPECT_EQ(componentClassName(slider), "juce::Slider");
}
} // namespace
} // namespace tarvo::test

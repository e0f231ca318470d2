#include "TestProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** Shows the test the processor's hold on the shared look and feel. */
struct LookingProcessor : tarvo::test::TestProcessor
{
    tarvo::PluginLookAndFeel& look() { return lookAndFeel.get(); }
    int holders() const { return lookAndFeel.getReferenceCount(); }
};

TEST(ProcessorLookAndFeel, ProcessorsShareOneThatGoesWithTheLastOfThem)
{
    {
        LookingProcessor first;
        LookingProcessor second;
        EXPECT_EQ(&first.look(), &second.look());
        EXPECT_EQ(first.holders(), 2);
    }
    // The last processor released it; the next one starts a new one.
    LookingProcessor third;
    EXPECT_EQ(third.holders(), 1);
}
} // namespace

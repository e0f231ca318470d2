// Private X servers of tests running side by side: each gets a number of its
// own, none of the low ones that a program without DISPLAY reaches.

#include "VirtualDisplay.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// After GoogleTest: Xlib's macros break its headers.
#include <X11/Xlib.h>

namespace tarvo::vst2host
{
namespace
{
int numberOf(const std::string& name)
{
    return std::atoi(name.c_str() + 1);
}

TEST(VirtualDisplay, ServersSideBySideTakeNumbersOfTheirOwnAboveTheDesktopsOnes)
{
    VirtualDisplay first;
    if (!first.isRunning())
        GTEST_SKIP() << first.error();
    VirtualDisplay second;
    ASSERT_TRUE(second.isRunning()) << second.error();

    // The second started on the number the first had taken, as both start from this process's own.
    EXPECT_NE(first.name(), second.name());
    EXPECT_GE(numberOf(first.name()), 64) << first.name();
    EXPECT_GE(numberOf(second.name()), 64) << second.name();
    EXPECT_EQ(std::string(std::getenv("DISPLAY")), second.name());
    for (const auto* name : {first.name().c_str(), second.name().c_str()})
    {
        Display* display = XOpenDisplay(name);
        EXPECT_NE(display, nullptr) << name;
        if (display != nullptr)
            XCloseDisplay(display);
    }
}
} // namespace
} // namespace tarvo::vst2host

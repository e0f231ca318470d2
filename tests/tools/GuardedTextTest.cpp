/*
 * Table-driven check of readGuardedText: each case fills the buffer in its own way, and the result
 * must give the text up to the terminator, how many bytes were changed and whether a terminator
 * was found.
 */
#include "GuardedText.h"

#include <cstring>
#include <gtest/gtest.h>

namespace tarvo::vst2host
{
namespace
{
TEST(GuardedText, MeasuresWhatThePlugInWrote)
{
    struct Case
    {
        const char* name;
        std::function<void(char*)> fill;
        std::string text;
        int bytesTouched;
        bool terminated;
    };
    // bytesTouched counts up to the last byte written, terminator included: "Level" with its null
    // is 6, and the padding after "dB" still counts, giving 11. A buffer left alone reads as empty
    // and terminated.
    const Case cases[] = {
        {"untouched", [](char*) {}, "", 0, true},
        {"plain", [](char* b) { std::strcpy(b, "Level"); }, "Level", 6, true},
        {"empty", [](char* b) { b[0] = '\0'; }, "", 1, true},
        {"padded after the terminator", [](char* b) { std::memcpy(b, "dB\0        ", 11); }, "dB", 11, true},
        {"unterminated", [](char* b) { std::memcpy(b, "Gain", 4); }, "Gain", 4, false},
    };
    for (const auto& c : cases)
    {
        const auto result = readGuardedText(c.fill);
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(result.bytesTouched, c.bytesTouched) << c.name;
        EXPECT_EQ(result.terminated, c.terminated) << c.name;
    }
}
} // namespace
} // namespace tarvo::vst2host

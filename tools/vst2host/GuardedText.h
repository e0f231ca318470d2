#pragma once

#include <functional>
#include <string>

namespace tarvo::vst2host
{
/** Text that the plug-in wrote into a host buffer, and how it wrote it. */
struct GuardedText
{
    std::string text;
    int bytesTouched = 0;   // highest byte written, terminator included
    bool terminated = true; // a terminator was found inside the buffer
};

/** Lets fill write into a buffer far larger than the interface allows,
    prefilled with a guard pattern, then reads the text up to its terminator
    and measures how far the plug-in really wrote. Bytes past the terminator
    count as written too: a plug-in that pads with blanks overruns all the
    same. */
GuardedText readGuardedText(const std::function<void(char* buffer)>& fill);

/** The size of the buffer readGuardedText offers. */
constexpr int guardedTextBufferSize = 1024;
} // namespace tarvo::vst2host

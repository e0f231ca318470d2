#pragma once

#include <cstring>
#include <juce_core/juce_core.h>

namespace tarvo::vst2
{
/** Copies text into a host-owned buffer of maxChars + 1 bytes: at most
    maxChars bytes of UTF-8, never a partial character, always terminated. */
inline void copyToHostString(void* destination, const juce::String& text, int maxChars) noexcept
{
    if (destination == nullptr || maxChars < 0)
        return;

    auto* dest = static_cast<char*>(destination);
    const char* utf8 = text.toRawUTF8();
    auto length = static_cast<int>(std::strlen(utf8));
    if (length > maxChars)
    {
        length = maxChars;
        // Step back over continuation bytes so no character is cut in half.
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xc0) == 0x80)
            --length;
    }
    std::memcpy(dest, utf8, static_cast<size_t>(length));
    dest[length] = 0;
}
} // namespace tarvo::vst2

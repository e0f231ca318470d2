/*
 * Hands a plug-in a large buffer prefilled with one guard byte, then reads the text up to its
 * terminator and measures how far the plug-in wrote from the last byte that differs from the
 * guard; callers compare that reach with what the interface allows.
 */
#include "GuardedText.h"

#include <array>
#include <cstring>

namespace tarvo::vst2host
{
namespace
{
constexpr char guardByte = static_cast<char>(0xA5);

int bytesTouched(const char* buffer)
{
    // Scans back from the end, so the result is one past the highest changed byte: a plug-in that
    // writes "Gain\0" gives 5.
    for (int i = guardedTextBufferSize; i > 0; --i)
        if (buffer[i - 1] != guardByte)
            return i;
    return 0;
}
} // namespace

GuardedText readGuardedText(const std::function<void(char* buffer)>& fill)
{
    std::array<char, guardedTextBufferSize> buffer{};
    buffer.fill(guardByte);
    fill(buffer.data());

    GuardedText result;
    result.bytesTouched = bytesTouched(buffer.data());
    // A plug-in that leaves the buffer alone has no text, which is no fault.
    if (result.bytesTouched == 0)
        return result;

    const void* terminator = std::memchr(buffer.data(), '\0', buffer.size());
    const size_t length = terminator != nullptr
                              ? static_cast<size_t>(static_cast<const char*>(terminator) - buffer.data())
                              : static_cast<size_t>(result.bytesTouched);
    result.terminated = terminator != nullptr;
    result.text.assign(buffer.data(), length);
    return result;
}
} // namespace tarvo::vst2host

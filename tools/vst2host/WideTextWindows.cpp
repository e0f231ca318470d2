/*
 * Converts UTF-8 to UTF-16 with two MultiByteToWideChar calls: one measures the length and one
 * fills the string.
 */
#include "WideText.h"

#include <algorithm>
#include <windows.h>

namespace tarvo::vst2host
{
std::wstring widen(const std::string& text)
{
    if (text.empty())
        return {};
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed measure returns 0, which gives an empty result instead of a negative size.
    std::wstring wide(static_cast<size_t>(std::max(0, length)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}
} // namespace tarvo::vst2host

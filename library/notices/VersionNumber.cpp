#include "notices/VersionNumber.h"

namespace tarvo
{
namespace
{
/** The leading decimal integer of a piece, wrapping like the sum it joins. */
std::uint32_t leadingInteger(const juce::String& piece)
{
    auto p = piece.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace(*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    std::uint32_t value = 0;
    while (juce::CharacterFunctions::isDigit(*p))
    {
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
        ++p;
    }
    return negative ? 0u - value : value;
}
} // namespace

std::int32_t versionStringToInt(const juce::String& version)
{
    auto pieces = juce::StringArray::fromTokens(version, ".", "");
    pieces.trim();
    pieces.removeEmptyStrings();

    // Unsigned arithmetic wraps without undefined behaviour; the result is
    // read back as the signed 32-bit value.
    std::uint32_t value = 0;
    for (const auto& piece : pieces)
        value = value * 256u + leadingInteger(piece);
    return static_cast<std::int32_t>(value);
}
} // namespace tarvo

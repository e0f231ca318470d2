#include "ParameterLookup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace tarvo::vst2host
{
namespace
{
std::string simplified(const std::string& text)
{
    std::string key;
    for (unsigned char c : text)
        if (std::isalnum(c) != 0)
            key.push_back(static_cast<char>(std::tolower(c)));
    return key;
}

std::optional<double> leadingNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double number = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<double> displayedNumberAt(HostedEffect& effect, int32_t index, float normalised)
{
    effect.setParameter(index, normalised);
    return leadingNumber(effect.parameterDisplay(index));
}

/** The smallest normalised value whose display has passed the target
    (reached it, or gone beyond it with strictly), for a display that rises
    or falls steadily; 2 when the display cannot be read. */
float firstValuePast(HostedEffect& effect, int32_t index, double target, bool rising, bool strictly)
{
    float before = 0.0f;
    float after = 1.0f;
    for (int step = 0; step < 40; ++step)
    {
        const float middle = 0.5f * (before + after);
        const auto shown = displayedNumberAt(effect, index, middle);
        if (!shown)
            return 2.0f;
        const double towardsTarget = rising ? *shown - target : target - *shown;
        const bool past = strictly ? towardsTarget > 0.0 : towardsTarget >= 0.0;
        (past ? after : before) = middle;
    }
    return after;
}

/** Bisection along the displayed numbers. The display is rounded, so a value
    shown exactly as the target is taken from the middle of the stretch that
    shows it. */
bool searchNumber(HostedEffect& effect, int32_t index, double target)
{
    const auto low = displayedNumberAt(effect, index, 0.0f);
    const auto high = displayedNumberAt(effect, index, 1.0f);
    if (!low || !high || *low == *high)
        return false;
    const bool rising = *high > *low;
    if (target < std::min(*low, *high) || target > std::max(*low, *high))
        return false;

    const float reached = firstValuePast(effect, index, target, rising, false);
    const float passed = firstValuePast(effect, index, target, rising, true);
    if (reached > 1.0f || passed > 1.0f)
        return false;
    const auto shownAtReached = displayedNumberAt(effect, index, reached);
    const bool shownExactly = shownAtReached && *shownAtReached == target;
    effect.setParameter(index, shownExactly ? 0.5f * (reached + passed) : reached);
    return true;
}

std::string trimmedLowerCase(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    std::string result = text.substr(first, last - first + 1);
    for (auto& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool searchText(HostedEffect& effect, int32_t index, const std::string& text)
{
    const auto wanted = trimmedLowerCase(text);
    if (wanted.empty())
        return false;
    constexpr int steps = 1000;
    for (int step = 0; step <= steps; ++step)
    {
        const float value = static_cast<float>(step) / steps;
        effect.setParameter(index, value);
        if (trimmedLowerCase(effect.parameterDisplay(index)) == wanted)
            return true;
    }
    return false;
}

bool isNumber(const std::string& text)
{
    const auto trimmed = trimmedLowerCase(text);
    char* end = nullptr;
    std::strtod(trimmed.c_str(), &end);
    return !trimmed.empty() && end != trimmed.c_str() && *end == '\0';
}
/** Half a step of the last digit that a displayed number shows. */
double displayTolerance(const std::string& display)
{
    const auto point = display.find('.');
    int decimals = 0;
    if (point != std::string::npos)
        while (point + 1 + static_cast<size_t>(decimals) < display.size() &&
               std::isdigit(static_cast<unsigned char>(display[point + 1 + static_cast<size_t>(decimals)])) !=
                   0)
            ++decimals;
    return 0.5 * std::pow(10.0, -decimals) + 1e-9;
}

/** Whether a display agrees with the text that was asked for: the same
    number within the display's rounding, or the same text. A display that
    shows no number cannot contradict a number. */
bool displayShows(const std::string& display, const std::string& text)
{
    if (isNumber(text))
    {
        const auto shown = leadingNumber(display);
        return !shown || std::abs(*shown - *leadingNumber(text)) <= displayTolerance(display);
    }
    return trimmedLowerCase(display) == trimmedLowerCase(text);
}
} // namespace

int32_t findParameter(HostedEffect& effect, const std::string& name)
{
    const int32_t count = effect.numParameters();
    if (name.size() > 1 && name[0] == '#')
    {
        const auto number = leadingNumber(name.substr(1));
        if (number && *number >= 0 && *number < count && std::floor(*number) == *number)
            return static_cast<int32_t>(*number);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
        if (effect.parameterName(i) == name)
            return i;
    const auto key = simplified(name);
    if (key.empty())
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (simplified(effect.parameterName(i)) == key)
            return i;
    return -1;
}

std::string setParameterFromUserText(HostedEffect& effect, int32_t index, const std::string& text)
{
    if (index < 0 || index >= effect.numParameters())
        return "no parameter " + std::to_string(index);
    const float original = effect.parameter(index);
    // Plug-ins read text their own way, some as 0 when it holds no number, so
    // their answer counts only when the display then shows what was asked.
    if (effect.setParameterFromText(index, text) && displayShows(effect.parameterDisplay(index), text))
        return {};

    // A number is looked for among the displayed numbers only: as text,
    // "-101" would also match a display of "-10.1".
    if (isNumber(text))
    {
        if (searchNumber(effect, index, *leadingNumber(text)))
            return {};
    }
    else if (searchText(effect, index, text))
    {
        return {};
    }

    effect.setParameter(index, original);
    return "'" + text + "' is not a value that " + effect.parameterName(index) + " shows";
}
} // namespace tarvo::vst2host

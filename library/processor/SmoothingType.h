#pragma once

namespace tarvo
{
/** How a parameter's processing value follows changes; a zero time means not at all. */
struct SmoothingType
{
    static constexpr int linear = 0;
    static constexpr int eased = 1;

    float time = 0.0f; // seconds
    int type = linear;
};
} // namespace tarvo

#pragma once

#include "BlindPlayback.h"

namespace cambrel::test
{
/** Constant sources whose samples tell which one plays, and how loud. */
struct Stereo
{
    float left;
    float right;
};
constexpr Stereo signalA{0.5f, 0.25f};
constexpr Stereo signalB{0.8f, -0.4f};

inline Stereo of(Source source)
{
    return source == Source::a ? signalA : signalB;
}
} // namespace cambrel::test

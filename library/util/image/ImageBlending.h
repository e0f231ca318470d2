#pragma once

// Blending an image or a colour onto an image with the usual layer blend
// modes. The source is A, the destination B; the modes' results are weighted
// by the source's alpha times the opacity and mixed over the destination,
// whose alpha stays as it was.

#include <cstdint>
#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
enum class BlendMode : int32_t
{
    normal,
    lighten,
    darken,
    multiply,
    average,
    add,
    subtract,
    difference,
    negation,
    screen,
    exclusion,
    overlay,
    softLight,
    hardLight,
    colorDodge,
    colorBurn,
    linearDodge,
    linearBurn,
    linearLight,
    vividLight,
    pinLight,
    hardMix,
    reflect,
    glow,
    phoenix
};

constexpr int numBlendModes = 25;

/** Blends source, its top left corner placed at position, onto the pixels of
    destination that it covers. A source of another format is converted first.
    Destinations other than ARGB and RGB are left alone. */
void blendImage(juce::Image& destination, const juce::Image& source, BlendMode mode, float opacity,
                juce::Point<int> position, juce::ThreadPool* pool = nullptr);

/** Blends the colour onto every pixel, weighted by the colour's alpha. */
void blendColour(juce::Image& destination, BlendMode mode, juce::Colour colour,
                 juce::ThreadPool* pool = nullptr);
} // namespace tarvo

#pragma once

// Effects that change an image's pixels in place. They work on ARGB and RGB
// images (stackBlur also on single-channel ones) and leave other formats
// alone. Pixels are taken as the bytes stored: for ARGB images these are the
// premultiplied values, and the alpha byte stays as it was unless an effect
// says otherwise. Where an effect takes a pool, images with a side of at least
// 256 pixels share bands of rows between the calling thread and the pool's
// threads as these start; smaller ones, or a null pool, run on the calling
// thread, and so do invert and fillColour, which cost no more than moving the
// bytes and would only make threads contend for memory. Every effect returns
// when all rows are done, and never waits for a pool thread that has not
// started.

#include <cstdint>
#include <juce_graphics/juce_graphics.h>

namespace tarvo
{
/** Darkens towards the edges: unchanged inside the ellipse of falloff × radius
    × half the image's size around the centre, each channel times (1 − amount)
    outside the ellipse of radius × half the size, and a linear blend between. */
void vignette(juce::Image& image, float amount, float radius, float falloff,
              juce::ThreadPool* pool = nullptr);

/** Sepia tone from the usual weighted sums of red, green and blue, truncated. */
void sepia(juce::Image& image, juce::ThreadPool* pool = nullptr);

/** Grey from 0.3 red, 0.59 green and 0.11 blue (each rounded). */
void blackAndWhite(juce::Image& image, juce::ThreadPool* pool = nullptr);

/** Every channel becomes the integer mean of its 3 × 3 neighbourhood (edges repeat). */
void soften(juce::Image& image, juce::ThreadPool* pool = nullptr);

/** Every channel becomes 5 × centre − left − right − above − below, limited to 0..255 (edges repeat). */
void sharpen(juce::Image& image, juce::ThreadPool* pool = nullptr);

/** c' = round(255 · (c / 255)^gamma) for each channel. */
void gamma(juce::Image& image, float gamma, juce::ThreadPool* pool = nullptr);

/** c' = 255 − c for each channel; applying it twice restores the image. */
void invert(juce::Image& image, juce::ThreadPool* pool = nullptr);

/** Contrast from −100 (every channel 127) through 0 (unchanged) to 100. */
void contrast(juce::Image& image, float contrast, juce::ThreadPool* pool = nullptr);

/** Brightness and contrast, both −100 to 100, as a 65536-entry table
    indexed by the pixel's intensity and the channel gives them (each entry
    the channel plus a shift of its intensity); contrast 100 thresholds
    the intensity plus the brightness into black and white. */
void brightnessContrast(juce::Image& image, float brightness, float contrast,
                        juce::ThreadPool* pool = nullptr);

/** Rotates the hue by degrees, scales the saturation (percent, 100 unchanged)
    and moves towards white (lightness > 0) or black (< 0), −100 to 100. The
    lightness also raises the alpha of ARGB pixels. */
void hueSaturationLightness(juce::Image& image, float hue, float saturation, float lightness,
                            juce::ThreadPool* pool = nullptr);

/** The stack blur, horizontally then vertically, on every channel of ARGB, RGB
    and single-channel images; the radius is limited to 2..254. */
void stackBlur(juce::Image& image, int radius);

/** Replaces blue, green and red by the gradient's colour at the pixel's grey
    value / 256; alpha is kept. An empty gradient changes nothing. */
void gradientMap(juce::Image& image, const juce::ColourGradient& gradient, juce::ThreadPool* pool = nullptr);

/** gradientMap with colour1 at position 0 and colour2 at 1. */
void gradientMap(juce::Image& image, juce::Colour colour1, juce::Colour colour2,
                 juce::ThreadPool* pool = nullptr);

/** Every pixel becomes the colour's blue, green, red and alpha bytes, as they are (not premultiplied). */
void fillColour(juce::Image& image, juce::Colour colour, juce::ThreadPool* pool = nullptr);
} // namespace tarvo

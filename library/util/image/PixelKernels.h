#pragma once

// Whole-row kernels of the per-pixel effects for ARGB rows, eight pixels at
// a time with AVX2 where the processor has it (asked once, at run time), so
// that one build runs on every x86-64 processor. Each kernel takes the
// pixels from the row's start and returns how many it did (a multiple of 8;
// 0 without AVX2): the caller does the rest with its plain loop, which gives
// the same bytes.

#include <cstdint>

namespace tarvo::detail
{
/** True when the AVX2 kernels run on this processor (and this system saves its registers). */
bool haveVectorKernels() noexcept;

/** Sepia: each of red, green and blue the weighted sum in thousandths, truncated and limited to 255. */
int sepiaArgb(uint8_t* row, int width) noexcept;

/** Brightness and contrast: each colour channel c becomes clamp(c + shifts[I]), I the pixel's
    intensity (19595·R + 38470·G + 7471·B) >> 16; each shift lies within −512..512. */
int shiftByIntensityArgb(uint8_t* row, int width, const int32_t* shifts) noexcept;

/** Full contrast: the colour channels all become 255 where the intensity is at least
    threshold, else 0. */
int thresholdIntensityArgb(uint8_t* row, int width, int threshold) noexcept;
} // namespace tarvo::detail

#include "util/image/PixelKernels.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TARVO_PIXEL_KERNELS_AVX2 1
#include <immintrin.h>
#endif

namespace tarvo::detail
{
#if TARVO_PIXEL_KERNELS_AVX2
// The kernels are compiled for AVX2 one function at a time, so the rest of
// the library keeps to the baseline instruction set; they run only after
// haveVectorKernels() said yes. On Windows the build makes the assembler
// write unaligned moves, since the stack there is not kept 32-byte aligned.
#define TARVO_AVX2 __attribute__((target("avx2")))

bool haveVectorKernels() noexcept
{
    // The compiler's check asks the processor and whether the system saves the wide registers.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

namespace
{
/** Blue and red as 16-bit halves of each 32-bit lane. */
TARVO_AVX2 inline __m256i blueAndRed(__m256i pixels)
{
    return _mm256_and_si256(pixels, _mm256_set1_epi32(0x00ff00ff));
}

/** (19595·R + 38470·G + 7471·B) >> 16 per pixel; 38470·G is taken as 19235·2G so each factor fits 16 bits. */
TARVO_AVX2 inline __m256i intensities(__m256i pixels)
{
    const auto twiceGreen = _mm256_and_si256(_mm256_srli_epi32(pixels, 7), _mm256_set1_epi32(0x1fe));
    const auto sum =
        _mm256_add_epi32(_mm256_madd_epi16(blueAndRed(pixels), _mm256_set1_epi32((19595 << 16) | 7471)),
                         _mm256_madd_epi16(twiceGreen, _mm256_set1_epi32(19235)));
    return _mm256_srli_epi32(sum, 16);
}

/** One output channel of sepia: the weighted sum of blue, green and red (an exact integer below
    2^24) times 0.001f, truncated, as the plain loop computes it. br holds blue and red, ga green and
    alpha as 16-bit halves. */
TARVO_AVX2 inline __m256i sepiaChannel(__m256i br, __m256i ga, __m256 thousandth, int blue, int green,
                                       int red)
{
    const auto sum = _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32((red << 16) | blue)),
                                      _mm256_madd_epi16(ga, _mm256_set1_epi32(green)));
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), thousandth));
}

TARVO_AVX2 inline __m256i load(const uint8_t* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

TARVO_AVX2 inline void store(uint8_t* at, __m256i pixels)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), pixels);
}
} // namespace

TARVO_AVX2 int sepiaArgb(uint8_t* row, int width) noexcept
{
    if (!haveVectorKernels())
        return 0;
    const auto thousandth = _mm256_set1_ps(0.001f);
    // After the packs each 128-bit lane holds four blues, greens, reds and alphas: back into pixels.
    const auto interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                             12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        auto* at = row + 4 * x;
        const auto pixels = load(at);
        const auto br = blueAndRed(pixels);
        const auto ga = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), _mm256_set1_epi32(0x00ff00ff));
        const auto red = sepiaChannel(br, ga, thousandth, 189, 769, 393);
        const auto green = sepiaChannel(br, ga, thousandth, 168, 686, 349);
        const auto blue = sepiaChannel(br, ga, thousandth, 131, 534, 272);
        const auto alpha = _mm256_srli_epi32(pixels, 24);
        // The unsigned pack limits each channel to 255.
        const auto bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(blue, green), _mm256_packs_epi32(red, alpha));
        store(at, _mm256_shuffle_epi8(bytes, interleave));
    }
    return x;
}

TARVO_AVX2 int shiftByIntensityArgb(uint8_t* row, int width, const int32_t* shifts) noexcept
{
    if (!haveVectorKernels())
        return 0;
    const auto zero = _mm256_setzero_si256();
    const auto low16 = _mm256_set1_epi32(0xffff);
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        auto* at = row + 4 * x;
        const auto pixels = load(at);
        const auto shift =
            _mm256_i32gather_epi32(reinterpret_cast<const int*>(shifts), intensities(pixels), 4);
        // Per pixel the 16-bit shifts (s, s, s, 0): alpha stays.
        const auto shiftOnly = _mm256_and_si256(shift, low16);
        const auto shiftTwice = _mm256_or_si256(shiftOnly, _mm256_slli_epi32(shift, 16));
        const auto low = _mm256_add_epi16(_mm256_unpacklo_epi8(pixels, zero),
                                          _mm256_unpacklo_epi32(shiftTwice, shiftOnly));
        const auto high = _mm256_add_epi16(_mm256_unpackhi_epi8(pixels, zero),
                                           _mm256_unpackhi_epi32(shiftTwice, shiftOnly));
        // The unsigned pack limits each channel to 0..255.
        store(at, _mm256_packus_epi16(low, high));
    }
    return x;
}

TARVO_AVX2 int thresholdIntensityArgb(uint8_t* row, int width, int threshold) noexcept
{
    if (!haveVectorKernels())
        return 0;
    const auto below = _mm256_set1_epi32(threshold - 1);
    const auto colour = _mm256_set1_epi32(0x00ffffff);
    const auto alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        auto* at = row + 4 * x;
        const auto pixels = load(at);
        const auto white = _mm256_cmpgt_epi32(intensities(pixels), below);
        store(at, _mm256_or_si256(_mm256_and_si256(white, colour), _mm256_and_si256(pixels, alpha)));
    }
    return x;
}
#else
bool haveVectorKernels() noexcept
{
    return false;
}

int sepiaArgb(uint8_t*, int) noexcept
{
    return 0;
}

int shiftByIntensityArgb(uint8_t*, int, const int32_t*) noexcept
{
    return 0;
}

int thresholdIntensityArgb(uint8_t*, int, int) noexcept
{
    return 0;
}
#endif
} // namespace tarvo::detail

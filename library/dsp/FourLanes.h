#pragma once

// Four float lanes, one per channel of a source pair (A L, A R, B L, B R), so
// that every filter step handles all four channels at once: SSE on x86-64
// (which MinGW's Windows build is too), plain arrays elsewhere, which the
// compiler may still vectorise. TARVO_DSP_SCALAR picks the plain version on
// x86-64 as well, so that both can be tested on one machine.

#if (defined(__x86_64__) || defined(_M_X64)) && !defined(TARVO_DSP_SCALAR)
#define TARVO_DSP_SSE 1
#include <xmmintrin.h>
#else
#define TARVO_DSP_SSE 0
#include <algorithm>
#include <cmath>
#endif

namespace tarvo::dsp
{
#if TARVO_DSP_SSE
struct FourLanes
{
    __m128 v;

    static FourLanes zero() noexcept { return {_mm_setzero_ps()}; }
    static FourLanes splat(float x) noexcept { return {_mm_set1_ps(x)}; }
    static FourLanes load(const float* p) noexcept { return {_mm_loadu_ps(p)}; }
    void store(float* p) const noexcept { _mm_storeu_ps(p, v); }

    friend FourLanes operator+(FourLanes a, FourLanes b) noexcept { return {_mm_add_ps(a.v, b.v)}; }
    friend FourLanes operator-(FourLanes a, FourLanes b) noexcept { return {_mm_sub_ps(a.v, b.v)}; }
    friend FourLanes operator*(FourLanes a, FourLanes b) noexcept { return {_mm_mul_ps(a.v, b.v)}; }
    /** The larger of each lane; where b is NaN, a. */
    friend FourLanes maximum(FourLanes a, FourLanes b) noexcept { return {_mm_max_ps(b.v, a.v)}; }
    friend FourLanes magnitude(FourLanes a) noexcept { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
};

/** Turns four frames of four channels, one row per channel, into four rows of one frame each. */
inline void transpose(FourLanes& a, FourLanes& b, FourLanes& c, FourLanes& d) noexcept
{
    _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v);
}
#else
struct FourLanes
{
    float v[4];

    static FourLanes zero() noexcept { return {{0.0f, 0.0f, 0.0f, 0.0f}}; }
    static FourLanes splat(float x) noexcept { return {{x, x, x, x}}; }
    static FourLanes load(const float* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    void store(float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = v[i];
    }

    template <typename Op> static FourLanes each(FourLanes a, FourLanes b, Op op) noexcept
    {
        return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
    }
    friend FourLanes operator+(FourLanes a, FourLanes b) noexcept
    {
        return each(a, b, [](float x, float y) { return x + y; });
    }
    friend FourLanes operator-(FourLanes a, FourLanes b) noexcept
    {
        return each(a, b, [](float x, float y) { return x - y; });
    }
    friend FourLanes operator*(FourLanes a, FourLanes b) noexcept
    {
        return each(a, b, [](float x, float y) { return x * y; });
    }
    /** The larger of each lane; where b is NaN, a. */
    friend FourLanes maximum(FourLanes a, FourLanes b) noexcept
    {
        return each(a, b, [](float x, float y) { return y > x ? y : x; });
    }
    friend FourLanes magnitude(FourLanes a) noexcept
    {
        return {{std::fabs(a.v[0]), std::fabs(a.v[1]), std::fabs(a.v[2]), std::fabs(a.v[3])}};
    }
};

inline void transpose(FourLanes& a, FourLanes& b, FourLanes& c, FourLanes& d) noexcept
{
    FourLanes* rows[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap(rows[i]->v[j], rows[j]->v[i]);
}
#endif
} // namespace tarvo::dsp

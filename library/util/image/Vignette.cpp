#include "util/image/ImageEffects.h"
#include "util/image/PixelRows.h"

#include <algorithm>
#include <cmath>

namespace tarvo
{
namespace
{
/** The factor a pixel's channels are multiplied by. q is the pixel's offset
    measured in outer radii (1 on the outer ellipse); the inner ellipse lies
    at q = falloff, so along the ray through the pixel the share of the way
    from the inner to the outer crossing is (q − falloff) / (1 − falloff). */
double vignetteFactor(double q, double amount, double falloff)
{
    if (!(q <= 1.0))
        return 1.0 - amount; // outside, or a degenerate ellipse
    if (q < falloff)
        return 1.0;
    const auto span = 1.0 - falloff;
    const auto t = span > 0.0 ? std::clamp((q - falloff) / span, 0.0, 1.0) : 1.0;
    return 1.0 - amount * t;
}
} // namespace

void vignette(juce::Image& image, float amount, float radius, float falloff, juce::ThreadPool* pool)
{
    const int centreX = image.getWidth() / 2;
    const int centreY = image.getHeight() / 2;
    const double radiusX = double{radius} * image.getWidth() / 2.0;
    const double radiusY = double{radius} * image.getHeight() / 2.0;
    const bool degenerate = !(radiusX > 0.0 && radiusY > 0.0);

    detail::forEachRow(image, pool,
                       [&](uint8_t* row, int y, int width, auto stride)
                       {
                           constexpr int bytes = decltype(stride)::value;
                           const double dy = y - centreY;
                           for (int x = 0; x < width; ++x)
                           {
                               const double dx = x - centreX;
                               const auto q = degenerate ? HUGE_VAL : std::hypot(dx / radiusX, dy / radiusY);
                               const auto factor = vignetteFactor(q, amount, falloff);
                               if (factor == 1.0)
                                   continue;
                               auto* pixel = row + x * bytes;
                               for (int c = 0; c < 3; ++c)
                                   pixel[c] = detail::roundToByte(pixel[c] * factor);
                           }
                       });
}
} // namespace tarvo

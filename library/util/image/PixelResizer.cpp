// Debian's stb_image_resize (libstb-dev), compiled into this file only: its
// functions stay private to it, so nothing clashes with another copy.
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include "util/image/PixelResizer.h"

#include <stb/stb_image_resize.h>

namespace tarvo::detail
{
bool resizePixels(const uint8_t* input, int inputWidth, int inputHeight, int inputStride, uint8_t* output,
                  int outputWidth, int outputHeight, int outputStride, int channels)
{
    return stbir_resize_uint8_generic(input, inputWidth, inputHeight, inputStride, output, outputWidth,
                                      outputHeight, outputStride, channels, STBIR_ALPHA_CHANNEL_NONE, 0,
                                      STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                                      nullptr) != 0;
}
} // namespace tarvo::detail

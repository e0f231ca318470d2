#pragma once

#include <cstdint>

namespace tarvo::detail
{
/** Resizes 8-bit pixels of the given channel count (1 to 4) between buffers
    with the given row strides in bytes; every channel is filtered alike, with
    a Catmull-Rom kernel and repeated edges. False when the resizer cannot get
    its working memory. This is the resizer behind scaledImage. */
bool resizePixels(const uint8_t* input, int inputWidth, int inputHeight, int inputStride, uint8_t* output,
                  int outputWidth, int outputHeight, int outputStride, int channels);
} // namespace tarvo::detail

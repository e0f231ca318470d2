#pragma once

#include "processor/ProductInfo.h"
#include "vst2/Vst2Abi.h"

namespace cambrel
{
/** Fixed at build time: what the host and the per-user folders know the product by. */
inline tarvo::ProductInfo productInfo()
{
    return {"Cambrel", "Velquist", CAMBREL_VERSION_STRING, CAMBREL_VERSION_CODE};
}

constexpr int32_t uniqueId = tarvo::vst2::fourCharCode('C', 'r', 'b', 'l');
constexpr int numInputChannels = 4; // A on 0 and 1, B on 2 and 3
constexpr int numOutputChannels = 2;
} // namespace cambrel

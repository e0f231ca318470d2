#pragma once

#include "vst2/PluginDescription.h"

namespace cambrel
{
/** The product as our VST 2 client presents it to hosts. */
const tarvo::vst2::PluginDescription& vst2Description();
} // namespace cambrel

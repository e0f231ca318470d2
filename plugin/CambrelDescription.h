#pragma once

#include "clap/ClientDescription.h"
#include "vst2/PluginDescription.h"

namespace cambrel
{
/** The product as our VST 2 client presents it to hosts. */
const tarvo::vst2::PluginDescription& vst2Description();

/** The product as our CLAP client presents it to hosts. */
const tarvo::clap::ClientDescription& clapDescription();
} // namespace cambrel

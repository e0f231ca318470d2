#include "vst2/PluginModuleHandle.h"

namespace tarvo::vst2
{
// JUCE finds its way without a module handle on Linux.
void rememberPluginModule() {}
} // namespace tarvo::vst2

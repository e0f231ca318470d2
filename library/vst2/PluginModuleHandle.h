#pragma once

namespace tarvo::vst2
{
/** Tells JUCE which module the plug-in is, before anything of it makes
    windows or loads resources: on Windows the DLL that holds this code, not
    the host's program (PluginModuleHandle<Platform>.cpp). Nothing to do
    elsewhere. */
void rememberPluginModule();
} // namespace tarvo::vst2

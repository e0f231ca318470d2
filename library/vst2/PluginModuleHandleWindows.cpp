/*
 * Looks up the module that holds this function's own code and, when that succeeds, gives its
 * handle to JUCE as the current module.
 */
#include "vst2/PluginModuleHandle.h"

#include <juce_core/juce_core.h>
#include <windows.h>

namespace tarvo::vst2
{
void rememberPluginModule()
{
    HMODULE module = nullptr;
    // The handle's reference count is left unchanged, so nothing here must free it; when the
    // lookup fails, nothing is set.
    if (::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&rememberPluginModule)), &module))
        juce::Process::setCurrentModuleInstanceHandle(module);
}
} // namespace tarvo::vst2

// The CLAP plug-in's only exported symbol: its entry record.

#include "CambrelDescription.h"
#include "clap/PluginInstance.h"

#include <cstring>

#ifdef _WIN32
#define CAMBREL_EXPORT extern "C" __declspec(dllexport)
#else
#define CAMBREL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace
{
bool initModule(const char*)
{
    return true;
}

void deinitModule() {}

// Returns the single-plugin factory only for the plug-in factory id; a null or other id gets
// nullptr.
const void* factory(const char* id)
{
    if (id == nullptr || std::strcmp(id, tarvo::clap::pluginFactoryId) != 0)
        return nullptr;
    return tarvo::clap::singlePluginFactory(cambrel::clapDescription());
}
} // namespace

// Declared through CAMBREL_EXPORT first, so the const record has C linkage and is exported rather
// than internal.
CAMBREL_EXPORT const tarvo::clap::PluginEntry clap_entry;
const tarvo::clap::PluginEntry clap_entry{tarvo::clap::interfaceVersion, initModule, deinitModule, factory};

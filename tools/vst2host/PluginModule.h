#pragma once

#include "vst2/Vst2Abi.h"

#include <memory>
#include <string>

namespace tarvo::vst2host
{
/** One loaded plug-in library and its entry point. The library stays loaded
    as long as any effect made from it holds the module. */
class PluginModule
{
public:
    struct OpenResult
    {
        std::shared_ptr<PluginModule> module; // null on failure
        std::string error;
    };

    /** Loads the library at path and finds its entry point ("VSTPluginMain",
        or the older "main" that some Linux plug-ins still export). With
        unloadOnRelease false the library is never unloaded, as many hosts do. */
    static OpenResult open(const std::string& path, bool unloadOnRelease = true);

    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    const std::string& path() const noexcept { return libraryPath; }
    /** Never unloads the library, for when something of it may still run. */
    void keepLoaded() noexcept { unloadOnRelease = false; }
    vst2::EntryProc entryPoint() const noexcept { return entry; }

private:
    PluginModule(std::string path, void* handle, vst2::EntryProc entry, bool unloadOnRelease);

    std::string libraryPath;
    void* handle = nullptr;
    vst2::EntryProc entry = nullptr;
    bool unloadOnRelease = true;
};
} // namespace tarvo::vst2host

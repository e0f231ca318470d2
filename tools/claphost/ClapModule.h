#pragma once

#include "clap/ClapAbi.h"

#include <memory>
#include <string>

namespace tarvo::claphost
{
/** One loaded CLAP library and its entry record, initialised with the
    library's path. deinit is called and the library released when the last
    holder lets go (ClapModule<Platform>.cpp for the loading). */
class ClapModule
{
public:
    struct OpenResult
    {
        std::shared_ptr<ClapModule> module; // null on failure
        std::string error;
    };

    static OpenResult open(const std::string& path, bool unloadOnRelease = true);

    ~ClapModule();
    ClapModule(const ClapModule&) = delete;
    ClapModule& operator=(const ClapModule&) = delete;

    const std::string& path() const noexcept { return libraryPath; }
    const clap::PluginEntry& entry() const noexcept { return *entryRecord; }

private:
    ClapModule(std::string path, void* handle, const clap::PluginEntry* entry, bool unloadOnRelease);
    static void release(void* handle);

    std::string libraryPath;
    void* handle = nullptr;
    const clap::PluginEntry* entryRecord = nullptr;
    bool unloadOnRelease = true;
};
} // namespace tarvo::claphost

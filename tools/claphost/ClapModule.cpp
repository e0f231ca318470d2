// What both halves share: checking and initialising the entry record.

#include "ClapModule.h"

namespace tarvo::claphost
{
ClapModule::ClapModule(std::string path, void* libraryHandle, const clap::PluginEntry* entry, bool unload)
    : libraryPath(std::move(path))
    , handle(libraryHandle)
    , entryRecord(entry)
    , unloadOnRelease(unload)
{
}

ClapModule::~ClapModule()
{
    if (entryRecord != nullptr && entryRecord->deinit != nullptr)
        entryRecord->deinit();
    if (unloadOnRelease && handle != nullptr)
        release(handle);
}
} // namespace tarvo::claphost

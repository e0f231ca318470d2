#include "PluginModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace tarvo::vst2host
{
namespace
{
std::string lastLoaderError()
{
    const char* text = dlerror();
    return text != nullptr ? text : "unknown loader error";
}

bool isRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

PluginModule::OpenResult PluginModule::open(const std::string& path, bool unloadOnRelease)
{
    // dlopen would search the library path for a bare name; a host loads
    // exactly the file it was given.
    if (path.empty() || !isRegularFile(path))
        return {nullptr, "no plug-in file at '" + path + "'"};

    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;

    dlerror();
    // Local binding keeps two plug-ins built on the same libraries apart.
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return {nullptr, "cannot load '" + path + "': " + lastLoaderError()};

    void* symbol = dlsym(handle, "VSTPluginMain");
    if (symbol == nullptr)
        symbol = dlsym(handle, "main");
    if (symbol == nullptr)
    {
        dlclose(handle);
        return {nullptr, "'" + path + "' exports no VST 2 entry point (VSTPluginMain)"};
    }

    auto entry = reinterpret_cast<vst2::EntryProc>(symbol);
    return {std::shared_ptr<PluginModule>(new PluginModule(path, handle, entry, unloadOnRelease)), {}};
}

PluginModule::PluginModule(std::string path, void* libraryHandle, vst2::EntryProc entryProc, bool unload)
    : libraryPath(std::move(path))
    , handle(libraryHandle)
    , entry(entryProc)
    , unloadOnRelease(unload)
{
}

PluginModule::~PluginModule()
{
    if (unloadOnRelease && handle != nullptr)
        dlclose(handle);
}
} // namespace tarvo::vst2host

/*
 * POSIX loading of a CLAP library. open checks that the path is a regular file, loads it with
 * dlopen, looks up clap_entry, checks the CLAP version and the required entry functions, then
 * calls init. Only after all of that does it wrap the handle in a shared ClapModule. release
 * closes the handle again with dlclose.
 */
#include "ClapModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace tarvo::claphost
{
namespace
{
// True only if stat succeeds and reports a regular file; stat follows links, so a link to a file
// counts, while folders and devices do not.
bool isRegularFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

ClapModule::OpenResult ClapModule::open(const std::string& path, bool unloadOnRelease)
{
    // dlopen would search the library path for a bare name; a host loads exactly the file it was given.
    if (path.empty() || !isRegularFile(path))
        return {nullptr, "no plug-in file at '" + path + "'"};
    // A name with no '/' gets "./" so dlopen takes it as a path in the working folder:
    // "Cambrel.clap" becomes "./Cambrel.clap".
    const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;

    // Clears any earlier loader message so the dlerror read after a failed dlopen belongs to this
    // call.
    dlerror();
    // RTLD_NOW resolves every symbol at load time, so missing dependencies fail here rather than
    // mid-render; RTLD_LOCAL keeps the plug-in's symbols out of later lookups.
    void* handle = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        return {nullptr, "cannot load '" + path + "': " + (why != nullptr ? why : "unknown loader error")};
    }
    const auto* entry = static_cast<const clap::PluginEntry*>(dlsym(handle, "clap_entry"));
    if (entry == nullptr)
    {
        dlclose(handle);
        return {nullptr, "'" + path + "' exports no CLAP entry (clap_entry)"};
    }
    // The checks short-circuit, so init is called only on a compatible entry that has both
    // functions; init receives the path as given, not loadPath.
    if (!clap::isCompatible(entry->clapVersion) || entry->init == nullptr || entry->getFactory == nullptr ||
        !entry->init(path.c_str()))
    {
        dlclose(handle);
        return {nullptr, "'" + path + "' refused to start (its CLAP version or init)"};
    }
    // The constructor is private, so the shared_ptr is made from new rather than make_shared.
    return {std::shared_ptr<ClapModule>(new ClapModule(path, handle, entry, unloadOnRelease)), {}};
}

void ClapModule::release(void* handle)
{
    dlclose(handle);
}
} // namespace tarvo::claphost

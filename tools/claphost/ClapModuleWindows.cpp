// The Windows half of ClapModule: LoadLibraryW on the exact file given.

#include "ClapModule.h"
#include "WideText.h"

#include <vector>
#include <windows.h>

namespace tarvo::claphost
{
ClapModule::OpenResult ClapModule::open(const std::string& path, bool unloadOnRelease)
{
    // An empty result from widening is treated like a missing file below.
    const auto wide = vst2host::widen(path);
    const auto attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
    // A path the system cannot stat, or a folder, is rejected before any load is tried.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {nullptr, "no plug-in file at '" + path + "'"};
    // 32768 wide characters is the longest path Windows allows.
    std::vector<wchar_t> full(32768);
    const auto length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // GetFullPathNameW returns the size it needs when the buffer is too small, so a length at or
    // above the buffer size means failure.
    if (length == 0 || length >= full.size())
        return {nullptr, "cannot load '" + path + "'"};
    // With an absolute path, LOAD_WITH_ALTERED_SEARCH_PATH makes Windows look for the plug-in's
    // own dependencies in the plug-in's folder.
    auto* module = ::LoadLibraryExW(full.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        return {nullptr, "cannot load '" + path + "': system error " + std::to_string(::GetLastError())};

    const auto* entry = reinterpret_cast<const clap::PluginEntry*>(
        reinterpret_cast<void*>(::GetProcAddress(module, "clap_entry")));
    if (entry == nullptr)
    {
        ::FreeLibrary(module);
        return {nullptr, "'" + path + "' exports no CLAP entry (clap_entry)"};
    }
    // init receives the path as the caller gave it, not the full path used for loading.
    if (!clap::isCompatible(entry->clapVersion) || entry->init == nullptr || entry->getFactory == nullptr ||
        !entry->init(path.c_str()))
    {
        ::FreeLibrary(module);
        return {nullptr, "'" + path + "' refused to start (its CLAP version or init)"};
    }
    return {std::shared_ptr<ClapModule>(new ClapModule(path, module, entry, unloadOnRelease)), {}};
}

void ClapModule::release(void* handle)
{
    ::FreeLibrary(static_cast<HMODULE>(handle));
}
} // namespace tarvo::claphost

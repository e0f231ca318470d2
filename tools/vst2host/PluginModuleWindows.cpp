// The Windows half of PluginModule: LoadLibraryW on the exact file given.

#include "PluginModule.h"
#include "WideText.h"

#include <vector>
#include <windows.h>

namespace tarvo::vst2host
{
namespace
{
std::string lastLoaderError()
{
    return "system error " + std::to_string(::GetLastError());
}

bool isRegularFile(const std::wstring& path)
{
    const auto attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

PluginModule::OpenResult PluginModule::open(const std::string& path, bool unloadOnRelease)
{
    // LoadLibrary would search the system's folders for a bare name; a host
    // loads exactly the file it was given, by its full path.
    const auto wide = widen(path);
    if (wide.empty() || !isRegularFile(wide))
        return {nullptr, "no plug-in file at '" + path + "'"};
    std::vector<wchar_t> full(32768);
    const auto length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size())
        return {nullptr, "cannot load '" + path + "': " + lastLoaderError()};

    // The plug-in's own folder is searched for the DLLs it needs.
    auto* module = ::LoadLibraryExW(full.data(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        return {nullptr, "cannot load '" + path + "': " + lastLoaderError()};

    auto symbol = ::GetProcAddress(module, "VSTPluginMain");
    if (symbol == nullptr)
        symbol = ::GetProcAddress(module, "main");
    if (symbol == nullptr)
    {
        ::FreeLibrary(module);
        return {nullptr, "'" + path + "' exports no VST 2 entry point (VSTPluginMain)"};
    }

    auto entry = reinterpret_cast<vst2::EntryProc>(reinterpret_cast<void*>(symbol));
    return {std::shared_ptr<PluginModule>(new PluginModule(path, module, entry, unloadOnRelease)), {}};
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
        ::FreeLibrary(static_cast<HMODULE>(handle));
}
} // namespace tarvo::vst2host

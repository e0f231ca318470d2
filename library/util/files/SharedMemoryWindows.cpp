// The Windows half of SharedMemory: a named file-mapping object backed by the
// paging file, in the namespace of the current logon ("Local\"). The system
// removes it when its last handle closes.

#include "util/files/SharedMemoryImpl.h"

#include <windows.h>

namespace tarvo
{
namespace
{
// The native section query, looked up at run time: it is not part of the
// documented interface that import libraries carry.
struct SectionBasicInformation
{
    void* baseAddress;
    ULONG attributes;
    LARGE_INTEGER size;
};
constexpr int sectionBasicInformationClass = 0;
using NtQuerySectionFunction = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);

NtQuerySectionFunction ntQuerySection()
{
    static const auto function = []() -> NtQuerySectionFunction
    {
        const auto ntdll = ::GetModuleHandleW(L"ntdll.dll");
        if (ntdll == nullptr)
            return nullptr;
        return reinterpret_cast<NtQuerySectionFunction>(
            reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQuerySection")));
    }();
    return function;
}

/** The section's real size (rounded up to whole pages by the system), or 0
    when it cannot be asked. */
long long sectionSize(HANDLE mapping)
{
    const auto query = ntQuerySection();
    if (query == nullptr)
        return 0;
    SectionBasicInformation info{};
    if (query(mapping, sectionBasicInformationClass, &info, sizeof info, nullptr) < 0)
        return 0;
    return info.size.QuadPart;
}

class WindowsSharedMemory final : public SharedMemory::Impl
{
public:
    WindowsSharedMemory(HANDLE mappingHandle, void* view, int viewSize)
        : mapping(mappingHandle)
    {
        address = view;
        size = viewSize;
    }

    ~WindowsSharedMemory() override
    {
        ::UnmapViewOfFile(address);
        ::CloseHandle(mapping);
    }

private:
    const HANDLE mapping;

    JUCE_DECLARE_NON_COPYABLE(WindowsSharedMemory)
};
} // namespace

std::unique_ptr<SharedMemory::Impl> openSharedMemory(const juce::String& legalName, int requestedSize)
{
    const auto name = "Local\\" + legalName;
    auto mapping = ::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.toWideCharPointer());
    if (mapping == nullptr)
    {
        if (requestedSize <= 0)
            return nullptr;
        mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(requestedSize), name.toWideCharPointer());
    }
    if (mapping == nullptr)
        return nullptr;

    // Whoever opens an existing block sees its creator's size, not its own
    // request. A size the 32-bit count cannot hold is refused.
    long long size = sectionSize(mapping);
    if (size <= 0)
        size = requestedSize;
    if (size <= 0 || size > INT_MAX)
    {
        ::CloseHandle(mapping);
        return nullptr;
    }

    auto* view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(size));
    if (view == nullptr)
    {
        ::CloseHandle(mapping);
        return nullptr;
    }
    return std::make_unique<WindowsSharedMemory>(mapping, view, static_cast<int>(size));
}
} // namespace tarvo

// The Windows half of the regular-file checks: a file is regular when the
// system calls it a disk file and it is no folder (pipes, consoles and
// devices are character or pipe files).

#include "util/xml/RegularFile.h"

#include <algorithm>
#include <windows.h>

namespace tarvo
{
namespace
{
/** Closes the handle when it goes out of scope. */
struct FileHandle
{
    HANDLE handle;
    ~FileHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
};

HANDLE openForReading(const juce::File& file)
{
    return ::CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool isDiskFile(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
} // namespace

bool isRegularFile(const juce::File& file)
{
    // Device names ("CON", "\\.\pipe\x") have no attributes of a file.
    const auto attributes = ::GetFileAttributesW(file.getFullPathName().toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    const FileHandle opened{openForReading(file)};
    return opened.handle != INVALID_HANDLE_VALUE && isDiskFile(opened.handle);
}

std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, size_t maxBytes)
{
    const auto attributes = ::GetFileAttributesW(file.getFullPathName().toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    // Checked again on what was opened, in case the name was swapped in between.
    const FileHandle opened{openForReading(file)};
    LARGE_INTEGER size{};
    if (opened.handle == INVALID_HANDLE_VALUE || !isDiskFile(opened.handle) ||
        !::GetFileSizeEx(opened.handle, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > maxBytes)
        return std::nullopt;

    // The file may grow while it is read; one byte more than allowed tells.
    juce::MemoryBlock content(static_cast<size_t>(size.QuadPart) + 1);
    size_t filled = 0;
    for (;;)
    {
        if (filled == content.getSize())
        {
            if (filled > maxBytes)
                return std::nullopt;
            content.setSize(std::min(maxBytes + 1, filled * 2 + 4096));
        }
        const auto wanted = static_cast<DWORD>(std::min<size_t>(content.getSize() - filled, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(opened.handle, static_cast<char*>(content.getData()) + filled, wanted, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return std::nullopt;
    content.setSize(filled);
    return content;
}
} // namespace tarvo

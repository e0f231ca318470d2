#include "util/xml/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The POSIX half of the regular-file checks; a Windows half goes beside it.

namespace tarvo
{
namespace
{
/** Closes the descriptor when it goes out of scope. */
struct FileDescriptor
{
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

bool isRegularFile(const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, size_t maxBytes)
{
    // Checked before opening (opening a device can have effects of its own)
    // and again on what was opened, in case the name was swapped in between.
    // Without O_NONBLOCK, opening a pipe waits for a writer.
    if (!isRegularFile(file))
        return std::nullopt;
    const FileDescriptor descriptor{
        ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat info
    {
    };
    if (descriptor.fd < 0 || ::fstat(descriptor.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes)
        return std::nullopt;

    // The file may grow while it is read; one byte more than allowed tells.
    juce::MemoryBlock content(static_cast<size_t>(info.st_size) + 1);
    size_t filled = 0;
    for (;;)
    {
        if (filled == content.getSize())
        {
            if (filled > maxBytes)
                return std::nullopt;
            content.setSize(std::min(maxBytes + 1, filled * 2 + 4096));
        }
        const auto got =
            ::read(descriptor.fd, static_cast<char*>(content.getData()) + filled, content.getSize() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    if (filled > maxBytes)
        return std::nullopt;
    content.setSize(filled);
    return content;
}
} // namespace tarvo

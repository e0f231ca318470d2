#include "util/files/SharedMemoryImpl.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo
{
namespace
{
// A POSIX object outlives its processes, unlike a Windows mapping. Every
// user holds a shared lock on it while it is mapped; whoever closes it and
// can then take the lock alone is its last user and removes its name. A
// process that crashed drops its lock with it, so the next user that comes
// and goes cleans up after it. One that opens the object just as its last
// user removes it finds it unlinked and starts anew.

// Attempts to find a sized block before giving up, about a millisecond apart.
constexpr int maxAttempts = 2000;

/** The object's name: per user, like a logon's namespace, and within the
    system's limit for a name. */
std::string objectName(const juce::String& legalName)
{
    auto name = legalName;
    while (name.getNumBytesAsUTF8() > 200)
        name = name.dropLastCharacters(1);
    return "/tarvo-" + std::to_string(::geteuid()) + "-" + name.toStdString();
}

int lockRetryingSignals(int fd, int operation)
{
    int result = 0;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR)
    {
    }
    return result;
}

class PosixSharedMemory final : public SharedMemory::Impl
{
public:
    PosixSharedMemory(std::string objectName, int descriptor, void* mapped, int mappedSize)
        : name(std::move(objectName))
        , fd(descriptor)
    {
        address = mapped;
        size = mappedSize;
    }

    ~PosixSharedMemory() override
    {
        ::munmap(address, static_cast<size_t>(size));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::shm_unlink(name.c_str());
        ::close(fd);
    }

private:
    const std::string name;
    const int fd; // holds the shared lock while mapped

    JUCE_DECLARE_NON_COPYABLE(PosixSharedMemory)
};

enum class Step
{
    ready, // sized and held with the shared lock
    retry, // unlinked meanwhile, or sized by nobody yet
    failed
};

/** Holds fd with the shared lock when the object is sized and ours alone. */
Step takeSized(int fd, struct stat& info)
{
    if (lockRetryingSignals(fd, LOCK_SH) != 0 || ::fstat(fd, &info) != 0)
        return Step::failed;
    if (info.st_nlink == 0)
        return Step::retry;
    // Somebody else's object under our name is not shared with them.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Step::failed;
    if (info.st_size > 0)
        return Step::ready;
    ::flock(fd, LOCK_UN);
    return Step::retry;
}

/** The first user sizes the object, alone; false when that cannot be done. */
bool sizeWhenEmpty(int fd, const std::string& name, int requestedSize)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return true; // others are at it; look again
    struct stat info
    {
    };
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && info.st_nlink > 0 && info.st_size == 0)
    {
        ok = requestedSize > 0 && ::ftruncate(fd, requestedSize) == 0;
        if (!ok)
            ::shm_unlink(name.c_str()); // alone with an empty object: nobody needs it
    }
    ::flock(fd, LOCK_UN);
    return ok;
}
} // namespace

std::unique_ptr<SharedMemory::Impl> openSharedMemory(const juce::String& legalName, int requestedSize)
{
    const auto name = objectName(legalName);
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd < 0)
            return nullptr;

        struct stat info
        {
        };
        const auto step = takeSized(fd, info);
        if (step == Step::ready)
        {
            if (info.st_size > INT_MAX)
            {
                ::close(fd);
                return nullptr;
            }
            const auto size = static_cast<int>(info.st_size);
            void* address =
                ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (address == MAP_FAILED)
            {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                    ::shm_unlink(name.c_str());
                ::close(fd);
                return nullptr;
            }
            return std::make_unique<PosixSharedMemory>(name, fd, address, size);
        }
        if (step == Step::failed)
        {
            ::close(fd);
            return nullptr;
        }
        if (info.st_nlink > 0 && !sizeWhenEmpty(fd, name, requestedSize))
        {
            ::close(fd);
            return nullptr;
        }
        ::close(fd);
        if (info.st_nlink > 0 && attempt > 0)
            ::usleep(1000); // another process is sizing it
    }
    return nullptr;
}
} // namespace tarvo

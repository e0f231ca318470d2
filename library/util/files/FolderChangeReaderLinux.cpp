#include "util/files/FolderChangeReaderLinux.h"

#include "util/xml/LenientXml.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo
{
namespace
{
// Created, deleted, written, touched and renamed; IN_EXCL_UNLINK keeps quiet
// about files that are already gone but still open somewhere.
constexpr std::uint32_t watchedEvents =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_EXCL_UNLINK | IN_ONLYDIR;

// The system queues a rename's two records one after the other; a moved-from
// record still alone after this wait was a move out of the tree.
constexpr std::chrono::milliseconds moveOutWait{100};

std::string joinPath(const std::string& folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool isInside(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

FolderChange changeAt(const std::string& path, FileSystemEvent event)
{
    // Names are bytes that anybody may choose; the framework would keep
    // overlong UTF-8 forms as they are and overrun its buffers when it later
    // cuts such a path. Bytes that are not UTF-8 read as U+FFFD.
    return {juce::File(LenientXml::decodeUtf8(path.data(), path.size())), event};
}

bool isFolderEntry(const std::string& path, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat info
    {
    };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

void forEachInotifyRecord(const char* bytes, std::size_t size,
                          const std::function<void(const InotifyRecord&)>& visit)
{
    std::size_t offset = 0;
    while (size - offset >= sizeof(inotify_event))
    {
        inotify_event header;
        std::memcpy(&header, bytes + offset, sizeof header);
        const auto* name = bytes + offset + sizeof header;
        if (header.len > size - offset - sizeof header)
            return;
        offset += sizeof header + header.len;

        InotifyRecord record;
        record.watch = header.wd;
        record.mask = header.mask;
        record.cookie = header.cookie;
        // The name is padded with zeros to its record's length.
        record.name = std::string_view(name, ::strnlen(name, header.len));
        visit(record);
    }
}

std::unique_ptr<FolderChangeReader> openFolderChangeReader(const juce::File& folder)
{
    return InotifyFolderReader::open(folder);
}

std::unique_ptr<InotifyFolderReader> InotifyFolderReader::open(const juce::File& folder, AddWatch addWatch)
{
    const auto topPath = folder.getFullPathName();
    if (topPath.isEmpty())
        return nullptr;

    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0)
        return nullptr;
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
    {
        ::close(inotifyFd);
        return nullptr;
    }

    if (!addWatch)
        addWatch = [](int fd, const char* path, std::uint32_t mask)
        { return ::inotify_add_watch(fd, path, mask); };

    std::unique_ptr<InotifyFolderReader> reader(
        new InotifyFolderReader(inotifyFd, wakeFd, topPath.toStdString(), std::move(addWatch)));
    // The watched folder itself may be a symbolic link; links below it are not followed.
    if (!reader->watchTree(reader->topPath, true, nullptr))
        return nullptr;
    return reader;
}

InotifyFolderReader::InotifyFolderReader(int inotify, int wake, std::string top, AddWatch add)
    : inotifyFd(inotify)
    , wakeFd(wake)
    , topPath(std::move(top))
    , addWatch(std::move(add))
{
}

InotifyFolderReader::~InotifyFolderReader()
{
    ::close(inotifyFd); // drops every watch
    ::close(wakeFd);
}

void InotifyFolderReader::cancel()
{
    cancelled = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
}

InotifyFolderReader::Wait InotifyFolderReader::waitForRecords(int timeoutMs) const
{
    for (;;)
    {
        if (cancelled)
            return Wait::stopped;
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || cancelled || fds[1].revents != 0)
            return Wait::stopped;
        if (ready == 0)
            return Wait::timedOut;
        if ((fds[0].revents & POLLIN) != 0)
            return Wait::readable;
        return Wait::stopped; // error or hang-up on the inotify descriptor
    }
}

bool InotifyFolderReader::read(std::vector<FolderChange>& changes)
{
    alignas(inotify_event) char buffer[16384];
    const auto before = changes.size();
    for (;;)
    {
        switch (waitForRecords(heldMoves.empty() ? -1 : millisecondsUntilAMoveIsOut()))
        {
        case Wait::stopped:
            return false;
        case Wait::timedOut:
            break;
        case Wait::readable:
        {
            const auto got = ::read(inotifyFd, buffer, sizeof buffer);
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (got > 0)
                forEachInotifyRecord(buffer, static_cast<std::size_t>(got),
                                     [&](const InotifyRecord& record) { handle(record, changes); });
            break;
        }
        }
        flushMovesOut(changes);
        if (changes.size() > before)
            return true;
    }
}

void InotifyFolderReader::handle(const InotifyRecord& record, std::vector<FolderChange>& changes)
{
    if ((record.mask & IN_Q_OVERFLOW) != 0)
    {
        // Records were lost, folders created meanwhile among them: watch what is there now.
        watchTree(topPath, true, nullptr);
        return;
    }

    const auto folder = watchedFolders.find(record.watch);
    if (folder == watchedFolders.end())
        return;
    if ((record.mask & IN_IGNORED) != 0)
    {
        watchedFolders.erase(folder); // the folder is gone, or its watch was removed
        return;
    }
    if (record.name.empty())
        return; // about a watched folder itself; its parent reports it by name

    auto path = joinPath(folder->second, record.name);
    const bool isFolder = (record.mask & IN_ISDIR) != 0;

    if ((record.mask & IN_MOVED_FROM) != 0)
    {
        heldMoves.push_back({record.cookie, std::move(path), isFolder, std::chrono::steady_clock::now()});
        return;
    }
    if ((record.mask & IN_MOVED_TO) != 0)
    {
        const auto partner = std::find_if(heldMoves.begin(), heldMoves.end(),
                                          [&](const HeldMove& held) { return held.cookie == record.cookie; });
        if (partner == heldMoves.end())
        {
            changes.push_back(changeAt(path, FileSystemEvent::fileCreated));
            if (isFolder)
                watchTree(path, false, nullptr);
            return;
        }
        changes.push_back(changeAt(partner->path, FileSystemEvent::fileRenamedOldName));
        changes.push_back(changeAt(path, FileSystemEvent::fileRenamedNewName));
        if (partner->isFolder)
            renameWatchedFolders(partner->path, path);
        heldMoves.erase(partner);
        return;
    }
    if ((record.mask & IN_CREATE) != 0)
    {
        changes.push_back(changeAt(path, FileSystemEvent::fileCreated));
        if (isFolder)
            watchTree(path, false, &changes);
        return;
    }
    if ((record.mask & IN_DELETE) != 0)
    {
        // A deleted folder's own watch ends by itself (IN_IGNORED).
        changes.push_back(changeAt(path, FileSystemEvent::fileDeleted));
        return;
    }
    if ((record.mask & (IN_MODIFY | IN_ATTRIB)) != 0)
        changes.push_back(changeAt(path, FileSystemEvent::fileUpdated));
}

bool InotifyFolderReader::watchTree(const std::string& top, bool followTop,
                                    std::vector<FolderChange>* contents)
{
    std::vector<std::string> pending{top};
    bool topWatched = false;
    while (!pending.empty())
    {
        const auto folder = std::move(pending.back());
        pending.pop_back();

        const bool follow = followTop && folder == top;
        const int watch = addWatch(inotifyFd, folder.c_str(), watchedEvents | (follow ? 0 : IN_DONT_FOLLOW));
        if (watch < 0)
        {
            if (errno == ENOSPC)
                break; // out of watches: keep what we have
            continue;  // gone meanwhile, or no rights: nothing below it can be watched either
        }
        topWatched = topWatched || folder == top;

        // The same folder reached by a second path (a bind mount) is watched
        // once, under its first path, and not walked again: no loops.
        const auto known = watchedFolders.find(watch);
        if (known != watchedFolders.end() && known->second != folder)
            continue;
        watchedFolders[watch] = folder;

        DIR* listing = ::opendir(folder.c_str());
        if (listing == nullptr)
            continue;
        while (const auto* entry = ::readdir(listing))
        {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            auto path = joinPath(folder, name);
            if (contents != nullptr)
                contents->push_back(changeAt(path, FileSystemEvent::fileCreated));
            if (isFolderEntry(path, *entry))
                pending.push_back(std::move(path));
        }
        ::closedir(listing);
    }
    return topWatched;
}

void InotifyFolderReader::renameWatchedFolders(const std::string& from, const std::string& to)
{
    for (auto& [watch, path] : watchedFolders)
        if (path == from || isInside(path, from))
            path = to + path.substr(from.size());
}

void InotifyFolderReader::forgetWatchedFolders(const std::string& folder)
{
    for (auto it = watchedFolders.begin(); it != watchedFolders.end();)
    {
        if (it->second == folder || isInside(it->second, folder))
        {
            ::inotify_rm_watch(inotifyFd, it->first);
            it = watchedFolders.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

int InotifyFolderReader::millisecondsUntilAMoveIsOut() const
{
    const auto waited = std::chrono::steady_clock::now() - heldMoves.front().since;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(moveOutWait - waited);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

void InotifyFolderReader::flushMovesOut(std::vector<FolderChange>& changes)
{
    const auto now = std::chrono::steady_clock::now();
    while (!heldMoves.empty() && now - heldMoves.front().since >= moveOutWait)
    {
        const auto& held = heldMoves.front();
        changes.push_back(changeAt(held.path, FileSystemEvent::fileDeleted));
        if (held.isFolder)
            forgetWatchedFolders(held.path); // moved out: its watches would report under a wrong path
        heldMoves.erase(heldMoves.begin());
    }
}
} // namespace tarvo

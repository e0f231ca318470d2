// The Windows half of the folder watcher, on ReadDirectoryChangesW. One read
// covers the folder and everything below it. The read is overlapped, so that
// cancel() can end a pending one at once (CancelIoEx) from any thread.

#include "util/files/FolderChangeReaderWindows.h"

#include <cstring>
#include <vector>
#include <windows.h>

namespace tarvo
{
namespace
{
constexpr DWORD bufferBytes = 16384;
// File name, directory name, size, last write and creation.
constexpr DWORD notifyMask = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                             FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE |
                             FILE_NOTIFY_CHANGE_CREATION;
static_assert(notifyMask == 91);
// The longest path the plain (not "\\?\") form of a path may have.
constexpr int longestPath = MAX_PATH - 1;

class DirectoryChangeReader final : public FolderChangeReader
{
public:
    DirectoryChangeReader(juce::File watchedFolder, HANDLE folderHandle, HANDLE ioEvent, HANDLE cancelEvent)
        : folder(std::move(watchedFolder))
        , handle(folderHandle)
        , ioDone(ioEvent)
        , cancelled(cancelEvent)
        , buffer(bufferBytes / sizeof(DWORD))
    {
    }

    ~DirectoryChangeReader() override
    {
        endPendingRead();
        ::CloseHandle(handle);
        ::CloseHandle(ioDone);
        ::CloseHandle(cancelled);
    }

    /** Asks for the next changes. The system collects changes for the folder
        only from the first request on, so one is always pending: from
        opening on, and again at once after each read. */
    bool startRead()
    {
        std::memset(buffer.data(), 0, bufferBytes);
        overlapped = OVERLAPPED{};
        overlapped.hEvent = ioDone;
        ::ResetEvent(ioDone);
        pending = ::ReadDirectoryChangesW(handle, buffer.data(), bufferBytes, TRUE, notifyMask, nullptr,
                                          &overlapped, nullptr) != FALSE;
        return pending;
    }

    bool read(std::vector<FolderChange>& changes) override
    {
        // A folder that is gone or cannot be read any more reports nothing
        // again: the worker ends instead of retrying at full speed.
        if (isCancelled() || (!pending && !startRead()))
            return false;

        const HANDLE events[] = {ioDone, cancelled};
        if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0)
        {
            endPendingRead();
            return false;
        }
        DWORD bytes = 0;
        const bool ok = ::GetOverlappedResult(handle, &overlapped, &bytes, FALSE) != FALSE;
        pending = false;
        if (!ok)
            return ::GetLastError() == ERROR_NOTIFY_ENUM_DIR && !isCancelled() && startRead();

        // No bytes: more changed than the buffer holds; what was lost is not
        // known. The records are taken out before the next request reuses
        // the buffer.
        forEachDirectoryChangeRecord(
            buffer.data(), bytes,
            [&](const DirectoryChangeRecord& record)
            {
                FileSystemEvent event{};
                if (!eventOfDirectoryChangeAction(record.action, event))
                    return;
                const auto name =
                    juce::String(juce::CharPointer_UTF16(
                                     reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(record.name)),
                                 record.nameLength);
                changes.push_back({folder.getChildFile(name), event});
            });
        return !isCancelled() && startRead();
    }

    void cancel() override { ::SetEvent(cancelled); }

private:
    /** Cancels a pending request and waits until it is over, before its
        buffer and OVERLAPPED may go. */
    void endPendingRead()
    {
        if (!pending)
            return;
        DWORD bytes = 0;
        ::CancelIoEx(handle, &overlapped);
        ::GetOverlappedResult(handle, &overlapped, &bytes, TRUE);
        pending = false;
    }

    bool isCancelled() const { return ::WaitForSingleObject(cancelled, 0) == WAIT_OBJECT_0; }

    const juce::File folder;
    const HANDLE handle;    // the folder, opened for listing, overlapped
    const HANDLE ioDone;    // set by the system when a read completes
    const HANDLE cancelled; // set by cancel(), stays set
    // The reading thread's (and open's, before it starts).
    std::vector<DWORD> buffer; // DWORD-aligned, as the system requires
    OVERLAPPED overlapped{};
    bool pending = false; // a request is out
};
} // namespace

void forEachDirectoryChangeRecord(const void* bytes, std::size_t size,
                                  const std::function<void(const DirectoryChangeRecord&)>& visit)
{
    constexpr std::size_t headerBytes = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    const auto* base = static_cast<const unsigned char*>(bytes);
    std::size_t offset = 0;
    for (;;)
    {
        if (size < headerBytes || offset > size - headerBytes)
            return;
        FILE_NOTIFY_INFORMATION header{};
        std::memcpy(&header, base + offset, headerBytes);
        if (header.FileNameLength % 2 != 0 || header.FileNameLength > size - offset - headerBytes)
            return;
        DirectoryChangeRecord record;
        record.action = header.Action;
        record.name = reinterpret_cast<const wchar_t*>(base + offset + headerBytes);
        record.nameLength = header.FileNameLength / 2;
        visit(record);
        if (header.NextEntryOffset == 0 || header.NextEntryOffset > size - offset)
            return;
        offset += header.NextEntryOffset;
    }
}

bool eventOfDirectoryChangeAction(std::uint32_t action, FileSystemEvent& event)
{
    switch (action)
    {
    case FILE_ACTION_ADDED:
        event = FileSystemEvent::fileCreated;
        return true;
    case FILE_ACTION_REMOVED:
        event = FileSystemEvent::fileDeleted;
        return true;
    case FILE_ACTION_MODIFIED:
        event = FileSystemEvent::fileUpdated;
        return true;
    case FILE_ACTION_RENAMED_OLD_NAME:
        event = FileSystemEvent::fileRenamedOldName;
        return true;
    case FILE_ACTION_RENAMED_NEW_NAME:
        event = FileSystemEvent::fileRenamedNewName;
        return true;
    default:
        return false;
    }
}

std::unique_ptr<FolderChangeReader> openFolderChangeReader(const juce::File& folder)
{
    const auto path = folder.getFullPathName().substring(0, longestPath);
    if (path.isEmpty())
        return nullptr;
    const auto handle = ::CreateFileW(
        path.toWideCharPointer(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    const auto ioDone = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto cancelled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ioDone == nullptr || cancelled == nullptr)
    {
        for (auto h : {ioDone, cancelled})
            if (h != nullptr)
                ::CloseHandle(h);
        ::CloseHandle(handle);
        return nullptr;
    }
    auto reader = std::make_unique<DirectoryChangeReader>(juce::File(path), handle, ioDone, cancelled);
    if (!reader->startRead())
        return nullptr;
    return reader;
}
} // namespace tarvo

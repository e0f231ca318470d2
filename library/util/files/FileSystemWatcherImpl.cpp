#include "util/files/FileSystemWatcherImpl.h"

namespace tarvo
{
namespace
{
// Changes of distinct files pending at once. Beyond it (a message thread
// that does not run while a tree is rewritten) further ones are dropped,
// as the system drops what overflows its own queue.
constexpr size_t maxPendingChanges = 1 << 16;

juce::String keyOf(const juce::File& file, FileSystemEvent event)
{
    return juce::String(static_cast<int>(event)) + ":" + file.getFullPathName();
}
} // namespace

FileSystemWatcher::Impl::Impl(FileSystemWatcher& watcher, const juce::File& watchedFolder,
                              std::unique_ptr<FolderChangeReader> changeReader)
    : juce::Thread("FileSystemWatcher::Impl")
    , owner(watcher)
    , folder(watchedFolder)
    , reader(std::move(changeReader))
{
    if (reader != nullptr)
        startThread();
}

FileSystemWatcher::Impl::~Impl()
{
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        reader->cancel();
        stopThread(1000);
    }
    reader.reset();
    {
        const juce::ScopedLock sl(lock);
        pending.clear();
        pendingKeys.clear();
    }
    cancelPendingUpdate();
}

void FileSystemWatcher::Impl::run()
{
    std::vector<FolderChange> changes;
    while (!threadShouldExit())
    {
        changes.clear();
        if (!reader->read(changes))
            return;

        const juce::ScopedLock sl(lock);
        for (auto& change : changes)
            addPending(std::move(change));
        if (!pending.empty())
            triggerAsyncUpdate();
    }
}

void FileSystemWatcher::Impl::addPending(FolderChange change)
{
    if (pending.size() >= maxPendingChanges)
        return;
    if (pendingKeys.insert(keyOf(change.file, change.event)).second)
        pending.push_back({std::move(change.file), change.event});
}

void FileSystemWatcher::Impl::handleAsyncUpdate()
{
    std::vector<FileSystemWatcher::Change> burst;
    {
        // The listeners are called outside the lock: one of them may remove
        // this entry, whose worker must then not be waiting for the lock.
        const juce::ScopedLock sl(lock);
        burst.swap(pending);
        pendingKeys.clear();
    }
    if (!burst.empty())
        owner.deliver(*this, folder, burst);
}
} // namespace tarvo

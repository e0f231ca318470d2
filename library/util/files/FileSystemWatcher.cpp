#include "util/files/FileSystemWatcher.h"

#include "util/files/FileSystemWatcherImpl.h"

namespace tarvo
{
FileSystemWatcher::FileSystemWatcher() = default;

FileSystemWatcher::~FileSystemWatcher()
{
    removeAllFolders();
}

void FileSystemWatcher::addFolder(const juce::File& folder)
{
    folders.add(new Impl(*this, folder, openFolderChangeReader(folder)));
}

void FileSystemWatcher::removeFolder(const juce::File& folder)
{
    for (int i = folders.size(); --i >= 0;)
    {
        if (folders.getUnchecked(i)->getFolder() == folder)
        {
            folders.remove(i);
            return;
        }
    }
}

void FileSystemWatcher::removeAllFolders()
{
    folders.clear();
}

void FileSystemWatcher::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere(listener);
}

void FileSystemWatcher::removeListener(Listener* listener)
{
    listeners.removeFirstMatchingValue(listener);
}

void FileSystemWatcher::deliver(Impl& entry, juce::File folder, const std::vector<Change>& burst)
{
    // A listener may remove this entry, or destroy this watcher; both end the
    // entry, after which nothing here may be touched.
    const juce::WeakReference<Impl> alive(&entry);

    // From the last listener to the first; one that removes itself meanwhile
    // makes the walk neither skip nor repeat one registered before it.
    const auto callEveryListener = [&](const auto& call)
    {
        for (int i = listeners.size(); --i >= 0;)
        {
            call(*listeners.getUnchecked(i));
            if (alive == nullptr)
                return false;
            i = juce::jmin(i, listeners.size());
        }
        return true;
    };

    if (!callEveryListener([&](Listener& listener) { listener.folderChanged(folder); }))
        return;
    for (const auto& change : burst)
        if (!callEveryListener([&](Listener& listener) { listener.fileChanged(change.file, change.event); }))
            return;
}
} // namespace tarvo

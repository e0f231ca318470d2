#pragma once

#include "util/files/FileSystemWatcher.h"
#include "util/files/FolderChangeReader.h"

#include <juce_events/juce_events.h>
#include <unordered_set>

namespace tarvo
{
/** One watched folder: a worker thread ("FileSystemWatcher::Impl") that
    blocks in the system's change reader and merges what it reports into the
    pending changes, and an async update that hands them to the watcher on
    the message thread as one burst. */
class FileSystemWatcher::Impl : public juce::AsyncUpdater, public juce::Thread
{
public:
    /** Starts the worker when the folder could be opened for watching (the
        reader is not null); otherwise the entry stays silent. */
    Impl(FileSystemWatcher& owner, const juce::File& folder, std::unique_ptr<FolderChangeReader> reader);

    /** Wakes the worker at once and waits for it to end. */
    ~Impl() override;

    const juce::File& getFolder() const { return folder; }

    void handleAsyncUpdate() override;
    void run() override;

private:
    void addPending(FolderChange change);

    FileSystemWatcher& owner;
    const juce::File folder;
    juce::CriticalSection lock;
    std::vector<FileSystemWatcher::Change> pending; // guarded by lock
    std::unordered_set<juce::String> pendingKeys;   // guarded by lock: one per pending change
    // Opened before the worker starts; then read by the worker only, and
    // cancelled from the message thread when the entry goes.
    std::unique_ptr<FolderChangeReader> reader;

    JUCE_DECLARE_WEAK_REFERENCEABLE(Impl)
    JUCE_DECLARE_NON_COPYABLE(Impl)
};
} // namespace tarvo

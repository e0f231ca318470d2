#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** What happened to a file in a watched folder. */
enum class FileSystemEvent
{
    fileCreated = 0,
    fileDeleted = 1,
    fileUpdated = 2,
    fileRenamedOldName = 3,
    fileRenamedNewName = 4
};

/** Watches folders, with everything below them, and tells its listeners on
    the message thread which folder changed and which files in it were
    created, deleted, modified or renamed. Each watched folder has a worker
    thread that collects the changes; they are merged (a file saved three
    times before delivery is reported once) and delivered in one burst: one
    folderChanged for the watched folder, then one fileChanged per change in
    the order they happened. A rename inside the folder gives the old name,
    then the new one; a move in from outside is a creation, a move out a
    deletion. Folders created later below a watched folder are watched too.
    A name whose bytes are not UTF-8 is reported with U+FFFD in place of
    each bad byte.

    Everything here is called on the message thread. */
class FileSystemWatcher
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Something changed in or below this watched folder. */
        virtual void folderChanged(const juce::File& folder) { juce::ignoreUnused(folder); }

        /** One file (or folder) in or below a watched folder changed. */
        virtual void fileChanged(const juce::File& file, FileSystemEvent event)
        {
            juce::ignoreUnused(file, event);
        }
    };

    FileSystemWatcher();
    ~FileSystemWatcher();

    /** Starts watching a folder and everything below it. A folder that cannot
        be watched (missing, not a folder, no rights) is accepted and reports
        nothing. The same folder added twice is reported twice. */
    void addFolder(const juce::File& folder);

    /** Stops watching the most recently added entry for this folder; nothing
        happens when it is not watched. Returns when its worker has ended. */
    void removeFolder(const juce::File& folder);

    void removeAllFolders();

    /** Ignored when null or already added. */
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** One watched folder: its worker thread and its pending changes. */
    class Impl;

private:
    friend class Impl;

    struct Change
    {
        juce::File file;
        FileSystemEvent event;
    };

    /** Calls the listeners with one entry's burst. Stops as soon as a listener
        has removed the entry (or destroyed this watcher). */
    void deliver(Impl& entry, juce::File folder, const std::vector<Change>& burst);

    // Both are touched only on the message thread.
    juce::Array<Listener*> listeners;
    juce::OwnedArray<Impl> folders;

    JUCE_DECLARE_NON_COPYABLE(FileSystemWatcher)
};
} // namespace tarvo

#pragma once

#include "util/files/FileSystemWatcher.h"

#include <memory>
#include <vector>

namespace tarvo
{
/** One change below a watched folder, as the system reported it. */
struct FolderChange
{
    juce::File file;
    FileSystemEvent event;
};

/** The system's half of the folder watcher: reports the changes in a folder
    and everything below it. Each platform has its own (FolderChangeReader
    <Platform>.cpp). read() belongs to one thread; cancel() may come from
    any other. */
class FolderChangeReader
{
public:
    virtual ~FolderChangeReader() = default;

    /** Blocks until changes arrive and appends them in the order they
        happened. False once cancel() has been called, also when called after
        it, and when the system can no longer report anything. */
    virtual bool read(std::vector<FolderChange>& changes) = 0;

    /** Makes a blocked read return false at once. */
    virtual void cancel() = 0;
};

/** Starts watching the folder; null when it cannot be watched. */
std::unique_ptr<FolderChangeReader> openFolderChangeReader(const juce::File& folder);
} // namespace tarvo

/*
 * A FileSystemWatcher listener for tests: each folderChanged or fileChanged call is appended to
 * calls in the order it arrives, and then onCall, if set, is run with the call just recorded.
 * Folder calls are stored with a default event and are marked by isFolderCall. count, saw and
 * fileCalls look only at file calls, so folder calls never add to their results.
 */
#pragma once

#include "util/files/FileSystemWatcher.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace tarvo::test
{
/** Records every call a watcher makes, in order. */
struct WatchRecorder : FileSystemWatcher::Listener
{
    struct Call
    {
        bool isFolderCall; // folderChanged, else fileChanged
        juce::File file;
        FileSystemEvent event;
    };

    void folderChanged(const juce::File& folder) override
    {
        calls.push_back({true, folder, {}});
        if (onCall)
            onCall(calls.back());
    }

    void fileChanged(const juce::File& file, FileSystemEvent event) override
    {
        calls.push_back({false, file, event});
        if (onCall)
            onCall(calls.back());
    }

    // Counts file calls that match both the file and the event; folder calls never count.
    int count(const juce::File& file, FileSystemEvent event) const
    {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const Call& call) {
                                                  return !call.isFolderCall && call.file == file &&
                                                         call.event == event;
                                              }));
    }

    bool saw(const juce::File& file, FileSystemEvent event) const { return count(file, event) > 0; }

    int fileCalls() const
    {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [](const Call& call) { return !call.isFolderCall; }));
    }

    std::vector<Call> calls;
    // Gets a reference into calls that stays valid only until the next call is recorded, because
    // push_back may reallocate.
    std::function<void(const Call&)> onCall;
};
} // namespace tarvo::test

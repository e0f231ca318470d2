#pragma once

#include "util/files/FolderChangeReader.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvo
{
/** One record of an inotify read. */
struct InotifyRecord
{
    int watch = -1;
    std::uint32_t mask = 0;
    std::uint32_t cookie = 0;
    std::string_view name; // empty when the record is about the watched folder itself
};

/** Walks the records in the bytes of one inotify read, in order. A record
    that the bytes cut off, or whose name runs past them, ends the walk. */
void forEachInotifyRecord(const char* bytes, std::size_t size,
                          const std::function<void(const InotifyRecord&)>& visit);

/** The Linux half of the folder watcher, on inotify. inotify watches one
    folder at a time, so every folder below the watched one gets its own
    watch: those that exist when watching starts, and those created or moved
    in later (a created folder's contents are reported as created, since
    they may have appeared before its watch). A rename is the system's
    moved-from record followed by the moved-to record with the same cookie; a
    moved-from record that finds no partner within a short wait is a move
    out of the tree, reported as a deletion. */
class InotifyFolderReader : public FolderChangeReader
{
public:
    /** Adds one watch: inotify_add_watch, replaceable so that tests can run
        out of watches. */
    using AddWatch = std::function<int(int inotifyFd, const char* path, std::uint32_t mask)>;

    /** Null when the folder itself cannot be watched. When the system's limit
        of watches is reached, what could be watched is watched. */
    static std::unique_ptr<InotifyFolderReader> open(const juce::File& folder, AddWatch addWatch = {});
    ~InotifyFolderReader() override;

    bool read(std::vector<FolderChange>& changes) override;
    void cancel() override;

    /** Folders watched now, the top one included. Not while another thread
        reads. */
    std::size_t getNumWatchedFolders() const { return watchedFolders.size(); }

private:
    InotifyFolderReader(int inotifyFd, int wakeFd, std::string topPath, AddWatch addWatch);

    enum class Wait
    {
        readable,
        timedOut,
        stopped
    };
    Wait waitForRecords(int timeoutMs) const;

    void handle(const InotifyRecord& record, std::vector<FolderChange>& changes);
    bool watchTree(const std::string& top, bool followTop, std::vector<FolderChange>* contents);
    void renameWatchedFolders(const std::string& from, const std::string& to);
    void forgetWatchedFolders(const std::string& folder);
    int millisecondsUntilAMoveIsOut() const;
    void flushMovesOut(std::vector<FolderChange>& changes);

    const int inotifyFd;
    const int wakeFd;
    const std::string topPath;
    const AddWatch addWatch;
    std::atomic<bool> cancelled{false}; // set by cancel() from any thread, read by the reading one

    // The rest belongs to the reading thread (and to open() before it starts).
    std::unordered_map<int, std::string> watchedFolders; // watch descriptor -> folder path

    struct HeldMove
    {
        std::uint32_t cookie;
        std::string path;
        bool isFolder;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<HeldMove> heldMoves; // moved-from records waiting for their moved-to partner, oldest first
};
} // namespace tarvo

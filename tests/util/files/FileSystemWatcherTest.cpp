// The folder watcher on real folders: what is reported, merged and in which
// order, which folders are watched, and how entries and listeners come and go
// while the watcher runs.

#include "ScratchFolder.h"
#include "WatchRecorder.h"
#include "support/MessagePump.h"
#include "util/files/FileSystemWatcherImpl.h"
#include "util/files/FolderChangeReaderLinux.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <mutex>
#include <sys/inotify.h>
#include <thread>

namespace
{
using tarvo::FileSystemEvent;
using tarvo::FileSystemWatcher;
using tarvo::test::pumpMessagesFor;
using tarvo::test::pumpMessagesUntil;
using tarvo::test::ScratchFolder;
using tarvo::test::WatchRecorder;

// Upper bound in milliseconds for every wait below. A slow machine gets time, while a hang still
// ends the test.
constexpr int patienceMs = 10000;

/** Wraps the real reader and tells when the worker has merged the changes
    that named a file: it has come back for the next read. */
class SpyReader : public tarvo::FolderChangeReader
{
public:
    explicit SpyReader(std::unique_ptr<tarvo::FolderChangeReader> realReader)
        : real(std::move(realReader))
    {
    }

    // Counts a read as started and wakes waiters before blocking in the real read. After the read
    // returns, it records each changed file with the number of the read that produced it. A later
    // read starting means the worker has finished with the earlier batch.
    bool read(std::vector<tarvo::FolderChange>& changes) override
    {
        {
            const std::lock_guard<std::mutex> hold(mutex);
            ++readsStarted;
        }
        // This wakes a waiter whose file came from an earlier read, because readsStarted has just
        // passed that read's number.
        changed.notify_all();
        const bool ok = real->read(changes);
        {
            const std::lock_guard<std::mutex> hold(mutex);
            for (const auto& change : changes)
                returned.push_back({change.file, readsStarted});
        }
        return ok;
    }

    // cancel is forwarded so that removing the entry still unblocks a real read that is waiting.
    void cancel() override { real->cancel(); }

    // Returns true once a batch naming the file came from a read older than the latest one
    // started, and false after patienceMs. For example, a marker returned by read 2 counts as
    // merged only once read 3 has begun.
    bool waitUntilMerged(const juce::File& file)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::milliseconds(patienceMs),
                                [&]
                                {
                                    for (const auto& [name, read] : returned)
                                        if (name == file && readsStarted > read)
                                            return true;
                                    return false;
                                });
    }

private:
    std::unique_ptr<tarvo::FolderChangeReader> real;
    std::mutex mutex;
    std::condition_variable changed;
    int readsStarted = 0;                             // guarded by mutex
    // Pairs each changed file with the number of the read that returned it.
    std::vector<std::pair<juce::File, int>> returned; // guarded by mutex
};

// ASSERT inside a void helper only leaves the helper. The calling test goes on, though it is
// marked as failed.
void append(const juce::File& file, const juce::String& text)
{
    ASSERT_TRUE(file.appendText(text, false, false, nullptr));
}

struct Watching : ::testing::Test
{
    Watching() { watcher.addListener(&recorder); }
    // The listener is removed in the destructor body, before the members are destroyed in reverse
    // order, so the watcher never calls a recorder that is already gone.
    ~Watching() override { watcher.removeListener(&recorder); }

    // Keeps running the message loop until the recorder has seen that event for that file, or
    // until patience runs out.
    bool waitFor(const juce::File& file, FileSystemEvent event)
    {
        return pumpMessagesUntil([&] { return recorder.saw(file, event); }, patienceMs);
    }

    ScratchFolder scratch;
    FileSystemWatcher watcher;
    WatchRecorder recorder;
};

TEST_F(Watching, CreationChangeAndDeletionOfAFileAreReportedAsSuch)
{
    watcher.addFolder(scratch.root);
    const auto file = scratch / "take.wav";

    ASSERT_TRUE(file.create());
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileCreated));
    append(file, "data");
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileUpdated));
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileDeleted));
    // Updates are only required to arrive. Creation and deletion must each be reported exactly
    // once.
    EXPECT_EQ(recorder.count(file, FileSystemEvent::fileCreated), 1);
    EXPECT_EQ(recorder.count(file, FileSystemEvent::fileDeleted), 1);
}

// The entry is built directly around a SpyReader so the test knows when the three appends and the
// marker have been merged. Three appends made before delivery must reach listeners as a single
// update.
TEST_F(Watching, ThreeSavesBeforeDeliveryGiveOneUpdate)
{
    const auto file = scratch / "song.txt";
    ASSERT_TRUE(file.replaceWithText("0"));
    const auto marker = scratch / "marker";

    // The entry takes ownership through the unique_ptr below. spy stays a raw pointer that is
    // valid as long as entry lives.
    auto* spy = new SpyReader(tarvo::openFolderChangeReader(scratch.root));
    FileSystemWatcher::Impl entry(watcher, scratch.root, std::unique_ptr<tarvo::FolderChangeReader>(spy));
    EXPECT_EQ(entry.getThreadName(), "FileSystemWatcher::Impl");

    for (const auto* save : {"1", "2", "3"})
        append(file, save);
    // The marker is made after the saves, so once its batch is merged, every earlier write has
    // been merged too.
    ASSERT_TRUE(marker.create());
    // Everything before the marker is merged before the message thread runs.
    ASSERT_TRUE(spy->waitUntilMerged(marker));

    ASSERT_TRUE(waitFor(marker, FileSystemEvent::fileCreated));
    // Extra pumping gives any late second update the chance to appear before the count.
    pumpMessagesFor(100);
    EXPECT_EQ(recorder.count(file, FileSystemEvent::fileUpdated), 1);
    ASSERT_EQ(recorder.calls.size(), 3u); // folderChanged, the update, the marker
    EXPECT_TRUE(recorder.calls[0].isFolderCall);
}

TEST_F(Watching, RenameGivesTheOldNameThenTheNewName)
{
    const auto before = scratch / "draft.txt";
    const auto after = scratch / "final.txt";
    ASSERT_TRUE(before.replaceWithText("mix"));
    watcher.addFolder(scratch.root);

    ASSERT_TRUE(before.moveFileTo(after));
    ASSERT_TRUE(waitFor(after, FileSystemEvent::fileRenamedNewName));

    // fileCalls leaves out the folder calls, so exactly two means the rename produced no extra
    // creation or deletion.
    ASSERT_EQ(recorder.fileCalls(), 2);
    const auto& calls = recorder.calls;
    // The folder call comes first, so the first non-folder call must be the old name and the entry
    // right after it the new one.
    const auto oldName =
        std::find_if(calls.begin(), calls.end(), [](const auto& call) { return !call.isFolderCall; });
    EXPECT_EQ(oldName->file, before);
    EXPECT_EQ(oldName->event, FileSystemEvent::fileRenamedOldName);
    EXPECT_EQ((oldName + 1)->file, after);
    EXPECT_EQ((oldName + 1)->event, FileSystemEvent::fileRenamedNewName);
}

TEST_F(Watching, ChangeInASubfolderNamesItsFileAndTheTopFolder)
{
    const auto deep = scratch / "a/b/c";
    // createDirectory makes a, b and c in one step before watching starts, so subfolders that
    // already exist must be watched from the start.
    ASSERT_TRUE(deep.createDirectory());
    watcher.addFolder(scratch.root);

    const auto file = deep.getChildFile("x.txt");
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileCreated));
    // The folder call names the watched root, not the subfolder c where the file appeared.
    EXPECT_TRUE(recorder.calls.front().isFolderCall);
    EXPECT_EQ(recorder.calls.front().file, scratch.root);
}

TEST_F(Watching, FoldersCreatedAfterWatchingStartedAreWatchedWithWhatAppearedInThemMeanwhile)
{
    watcher.addFolder(scratch.root);

    const auto folder = scratch / "later";
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(waitFor(folder, FileSystemEvent::fileCreated));
    const auto file = folder.getChildFile("inside.txt");
    ASSERT_TRUE(file.create());
    EXPECT_TRUE(waitFor(file, FileSystemEvent::fileCreated));

    // A whole tree made at once, faster than its folders can be watched one by one.
    const auto leaf = scratch / "p/q/r";
    ASSERT_TRUE(leaf.createDirectory());
    ASSERT_TRUE(leaf.getChildFile("new.txt").create());
    // Each level, and the file inside, must be reported as created, including those made before
    // the watcher could add a watch for their parent.
    for (const auto* path : {"p", "p/q", "p/q/r", "p/q/r/new.txt"})
        EXPECT_TRUE(waitFor(scratch / path, FileSystemEvent::fileCreated)) << path;
    append(leaf.getChildFile("new.txt"), "more");
    // The update proves the deepest folder is now watched, not just listed once.
    EXPECT_TRUE(waitFor(leaf.getChildFile("new.txt"), FileSystemEvent::fileUpdated));
}

// A move in from an unwatched folder counts as a creation and a move out as a deletion, for single
// files and whole folders alike.
TEST_F(Watching, MovesInAreCreationsAndMovesOutAreDeletions)
{
    ScratchFolder outside;
    const auto watched = scratch / "watched";
    ASSERT_TRUE(watched.createDirectory());
    ASSERT_TRUE((outside / "in.txt").create());
    ASSERT_TRUE((outside / "folder-in/deep.txt").create());
    ASSERT_TRUE(watched.getChildFile("out.txt").create());
    ASSERT_TRUE(watched.getChildFile("folder-out/deep.txt").create());
    watcher.addFolder(watched);

    ASSERT_TRUE((outside / "in.txt").moveFileTo(watched.getChildFile("in.txt")));
    ASSERT_TRUE((outside / "folder-in").moveFileTo(watched.getChildFile("folder-in")));
    ASSERT_TRUE(watched.getChildFile("out.txt").moveFileTo(outside / "out.txt"));
    ASSERT_TRUE(watched.getChildFile("folder-out").moveFileTo(outside / "folder-out"));

    EXPECT_TRUE(waitFor(watched.getChildFile("in.txt"), FileSystemEvent::fileCreated));
    EXPECT_TRUE(waitFor(watched.getChildFile("folder-in"), FileSystemEvent::fileCreated));
    EXPECT_TRUE(waitFor(watched.getChildFile("out.txt"), FileSystemEvent::fileDeleted));
    EXPECT_TRUE(waitFor(watched.getChildFile("folder-out"), FileSystemEvent::fileDeleted));

    // The folder moved in is watched; the one moved out is not any more.
    append(outside / "folder-out/deep.txt", "gone");
    // The outside write happens first. After the inside update is seen and more pumping, the
    // outside change must still not appear under the old watched path.
    append(watched.getChildFile("folder-in/deep.txt"), "here");
    EXPECT_TRUE(waitFor(watched.getChildFile("folder-in/deep.txt"), FileSystemEvent::fileUpdated));
    pumpMessagesFor(200);
    EXPECT_FALSE(recorder.saw(watched.getChildFile("folder-out/deep.txt"), FileSystemEvent::fileUpdated));
}

// The writer appends every 5 ms so events never stop. A deletion that waited for the folder to go
// quiet would never be reported.
TEST_F(Watching, AMoveOutIsReportedWhileTheFolderStaysBusy)
{
    ScratchFolder outside;
    ASSERT_TRUE((scratch / "out.txt").create());
    ASSERT_TRUE((scratch / "busy.txt").create());
    watcher.addFolder(scratch.root);

    // Writes keep coming, never leaving the quiet moment a move out could wait for.
    std::atomic<bool> stop{false};
    std::thread writer(
        [&]
        {
            while (!stop)
            {
                (scratch / "busy.txt").appendText("x", false, false, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    // Waiting for one update first makes sure the watcher is already seeing the writes before the
    // move.
    ASSERT_TRUE(waitFor(scratch / "busy.txt", FileSystemEvent::fileUpdated));
    ASSERT_TRUE((scratch / "out.txt").moveFileTo(outside / "out.txt"));
    const bool reported = waitFor(scratch / "out.txt", FileSystemEvent::fileDeleted);
    // The thread is stopped and joined before asserting. Leaving the test with a joinable
    // std::thread would call std::terminate.
    stop = true;
    writer.join();
    EXPECT_TRUE(reported);
}

// After old is renamed to new, the watches below it follow. A change deep under new is reported
// with its new path.
TEST_F(Watching, ARenamedFolderReportsUnderItsNewPath)
{
    ASSERT_TRUE((scratch / "old/sub/file.txt").create());
    watcher.addFolder(scratch.root);

    ASSERT_TRUE((scratch / "old").moveFileTo(scratch / "new"));
    ASSERT_TRUE(waitFor(scratch / "new", FileSystemEvent::fileRenamedNewName));
    EXPECT_TRUE(recorder.saw(scratch / "old", FileSystemEvent::fileRenamedOldName));

    append(scratch / "new/sub/file.txt", "moved");
    EXPECT_TRUE(waitFor(scratch / "new/sub/file.txt", FileSystemEvent::fileUpdated));
}

TEST_F(Watching, NamesThatAreNotUtf8AreReportedWithReplacementCharacters)
{
    watcher.addFolder(scratch.root);
    // The name is built from raw bytes and created with open(), bypassing juce::String.
    const auto raw = scratch.root.getFullPathName().toStdString() + "/bad-\xe0\x9c\x9c\xff.txt";
    const int fd = ::open(raw.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const auto reported =
        scratch / ("bad-" + juce::String::repeatedString(juce::String::fromUTF8("\xef\xbf\xbd"), 4) + ".txt");
    // Each of the four bytes appears as one U+FFFD in the reported name.
    ASSERT_TRUE(waitFor(reported, FileSystemEvent::fileCreated));
    EXPECT_EQ(recorder.calls.back().file.getFileName(), reported.getFileName());
}

// addFolder accepts a missing folder and a plain file without error, but neither reports anything,
// even after the missing folder is created. Only the real folder's changes arrive.
TEST_F(Watching, AFolderThatCannotBeWatchedIsAcceptedAndReportsNothing)
{
    const auto missing = scratch / "not-yet";
    const auto plainFile = scratch / "plain.txt";
    ASSERT_TRUE(plainFile.create());
    watcher.addFolder(missing);
    watcher.addFolder(plainFile);
    const auto watched = scratch / "watched";
    ASSERT_TRUE(watched.createDirectory());
    watcher.addFolder(watched);

    ASSERT_TRUE(missing.createDirectory());
    ASSERT_TRUE(missing.getChildFile("late.txt").create());
    append(plainFile, "x");
    ASSERT_TRUE(watched.getChildFile("seen.txt").create());

    ASSERT_TRUE(waitFor(watched.getChildFile("seen.txt"), FileSystemEvent::fileCreated));
    pumpMessagesFor(200);
    // Every call, folder or file, must name the watched folder itself or something below it.
    for (const auto& call : recorder.calls)
        EXPECT_TRUE(call.file == watched || call.file.isAChildOf(watched)) << call.file.getFullPathName();

    watcher.removeFolder(missing); // entries without a worker go quietly
    // removeAllFolders clears the remaining entries, including the plain file's.
    watcher.removeAllFolders();
}

// link points from the watched folder to elsewhere. A file made there is reachable through link
// but must not be reported, so visible.txt is the only file call.
TEST_F(Watching, SymbolicLinksBelowTheFolderAreNotFollowed)
{
    ScratchFolder elsewhere;
    ASSERT_TRUE(elsewhere.root.createSymbolicLink(scratch / "link", true));
    watcher.addFolder(scratch.root);

    ASSERT_TRUE((elsewhere / "hidden.txt").create());
    ASSERT_TRUE((scratch / "visible.txt").create());
    ASSERT_TRUE(waitFor(scratch / "visible.txt", FileSystemEvent::fileCreated));
    pumpMessagesFor(200);
    EXPECT_EQ(recorder.fileCalls(), 1);
}

// Deliveries are made per entry. Adding right twice makes two entries, so each of its files is
// reported twice while left's are reported once.
TEST_F(Watching, EachDeliveryStartsWithOneFolderChangedForItsEntry)
{
    const auto left = scratch / "left";
    const auto right = scratch / "right";
    ASSERT_TRUE(left.createDirectory());
    ASSERT_TRUE(right.createDirectory());
    watcher.addFolder(left);
    watcher.addFolder(right);
    watcher.addFolder(right); // the same folder twice is reported twice

    for (const auto* name : {"1", "2", "3"})
    {
        ASSERT_TRUE(left.getChildFile(name).create());
        ASSERT_TRUE(right.getChildFile(name).create());
    }
    ASSERT_TRUE(pumpMessagesUntil(
        [&]
        {
            return recorder.count(left.getChildFile("3"), FileSystemEvent::fileCreated) == 1 &&
                   recorder.count(right.getChildFile("3"), FileSystemEvent::fileCreated) == 2;
        },
        patienceMs));

    // Tracks the most recent folder call. Since left and right do not overlap, a file reported
    // after the other entry's folder call fails the check.
    juce::File current;
    for (const auto& call : recorder.calls)
    {
        if (call.isFolderCall)
            current = call.file;
        else
            EXPECT_TRUE(call.file.isAChildOf(current)) << call.file.getFullPathName();
    }
    EXPECT_TRUE(recorder.calls.front().isFolderCall);

    // Removing the folder stops its most recent entry only.
    watcher.removeFolder(right);
    // After the removal, the remaining entry for right must report file 4 exactly once.
    recorder.calls.clear();
    ASSERT_TRUE(right.getChildFile("4").create());
    ASSERT_TRUE(waitFor(right.getChildFile("4"), FileSystemEvent::fileCreated));
    pumpMessagesFor(200);
    EXPECT_EQ(recorder.count(right.getChildFile("4"), FileSystemEvent::fileCreated), 1);
}

// removeFolder must cancel the blocked read and return well within a second, instead of waiting
// for the next change to wake the worker.
TEST_F(Watching, RemovingAnEntryWakesItsBlockedWorkerAtOnce)
{
    watcher.addFolder(scratch.root);
    pumpMessagesFor(50); // the worker is now blocked waiting for changes

    const auto start = juce::Time::getMillisecondCounterHiRes();
    watcher.removeFolder(scratch.root);
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);

    ASSERT_TRUE((scratch / "after.txt").create());
    pumpMessagesFor(200);
    // Once removed, the entry delivers nothing, even for a change made right afterwards.
    EXPECT_TRUE(recorder.calls.empty());
}

struct Listeners : Watching
{
    // Removes the fixture's recorder so that only the listeners each test adds are called, and
    // watches the scratch root from the start.
    Listeners()
    {
        watcher.removeListener(&recorder);
        watcher.addFolder(scratch.root);
    }

    void makeTwoChanges()
    {
        ASSERT_TRUE((scratch / "one").create());
        ASSERT_TRUE((scratch / "two").create());
    }
};

// A second add of first keeps its old place and nullptr is skipped. For each call, second runs
// before first: 2 then 1 for the folder call, 20 then 10 for the file.
TEST_F(Listeners, AreCalledOnceEachFromTheLastAddedToTheFirst)
{
    std::vector<int> order;
    WatchRecorder first, second;
    first.onCall = [&](const auto& call) { order.push_back(call.isFolderCall ? 1 : 10); };
    second.onCall = [&](const auto& call) { order.push_back(call.isFolderCall ? 2 : 20); };
    watcher.addListener(&first);
    watcher.addListener(&second);
    watcher.addListener(&first);
    watcher.addListener(nullptr);

    ASSERT_TRUE((scratch / "one").create());
    // Because second runs before first, waiting for first means both have finished with the file
    // call.
    ASSERT_TRUE(pumpMessagesUntil([&] { return first.fileCalls() > 0; }, patienceMs));
    EXPECT_EQ(order, (std::vector<int>{2, 1, 20, 10}));

    watcher.removeListener(&first);
    watcher.removeListener(&second);
}

// leaving, added last, is called first and removes itself during the folder call, so it gets
// exactly one call. earlier must still get the folder call and both creations, so the walk skips
// nobody when the list shrinks.
TEST_F(Listeners, OneThatRemovesItselfDuringDeliveryMakesTheWalkSkipNobody)
{
    WatchRecorder earlier, leaving;
    leaving.onCall = [&](const auto&) { watcher.removeListener(&leaving); };
    watcher.addListener(&earlier);
    watcher.addListener(&leaving);

    makeTwoChanges();
    ASSERT_TRUE(pumpMessagesUntil([&] { return earlier.saw(scratch / "two", FileSystemEvent::fileCreated); },
                                  patienceMs));
    EXPECT_EQ(leaving.calls.size(), 1u);
    EXPECT_TRUE(earlier.calls.front().isFolderCall);
    EXPECT_EQ(earlier.count(scratch / "one", FileSystemEvent::fileCreated), 1);
    watcher.removeListener(&earlier);
}

// Removing the folder during the first file call drops the rest of that delivery, so two is never
// reported. Destroying the watcher during its folder call ends the delivery after that single
// call.
TEST_F(Listeners, OneThatRemovesTheFolderOrTheWatcherDuringDeliveryEndsTheBurst)
{
    WatchRecorder remover;
    remover.onCall = [&](const auto& call)
    {
        if (!call.isFolderCall)
            watcher.removeFolder(scratch.root);
    };
    watcher.addListener(&remover);
    makeTwoChanges();
    ASSERT_TRUE(pumpMessagesUntil([&] { return remover.fileCalls() > 0; }, patienceMs));
    pumpMessagesFor(100);
    EXPECT_EQ(remover.fileCalls(), 1);
    watcher.removeListener(&remover);

    // The watcher is on the heap so a listener can destroy it in the middle of a delivery.
    auto owned = std::make_unique<FileSystemWatcher>();
    WatchRecorder destroyer;
    destroyer.onCall = [&](const auto&) { owned.reset(); };
    owned->addListener(&destroyer);
    owned->addFolder(scratch.root);
    ASSERT_TRUE((scratch / "three").create());
    // owned becoming null proves the reset ran from inside the delivery.
    ASSERT_TRUE(pumpMessagesUntil([&] { return owned == nullptr; }, patienceMs));
    EXPECT_EQ(destroyer.calls.size(), 1u);
}

// The injected add-watch grants three watches, then fails with ENOSPC, the error for a full watch
// limit. open still returns a reader covering those three folders. When even the first watch
// fails, it returns nullptr.
TEST(InotifyFolderReader, WhenWatchesRunOutWhatCouldBeWatchedIsWatched)
{
    ScratchFolder scratch;
    for (const auto* path : {"a/1", "a/2", "b/1", "b/2", "c"})
        ASSERT_TRUE((scratch / path).createDirectory());

    int granted = 0;
    auto reader = tarvo::InotifyFolderReader::open(scratch.root,
                                                   [&](int fd, const char* path, std::uint32_t mask)
                                                   {
                                                       if (granted == 3)
                                                       {
                                                           errno = ENOSPC;
                                                           return -1;
                                                       }
                                                       ++granted;
                                                       return ::inotify_add_watch(fd, path, mask);
                                                   });
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->getNumWatchedFolders(), 3u);

    granted = 0;
    EXPECT_EQ(tarvo::InotifyFolderReader::open(scratch.root,
                                               [&](int, const char*, std::uint32_t)
                                               {
                                                   errno = ENOSPC;
                                                   return -1;
                                               }),
              nullptr);
}

TEST(InotifyRecords, AreWalkedInOrderAndACutOffRecordEndsTheWalk)
{
    // The alignment lets headers copied into the buffer be read in place as inotify_event.
    struct alignas(inotify_event) Bytes
    {
        char data[256];
    } bytes{};
    size_t size = 0;
    // len holds the padded length, and the name is copied without its terminator. The buffer
    // starts zeroed, so the padding ends the name.
    const auto put = [&](int wd, const char* name, std::uint32_t paddedLength)
    {
        inotify_event header{};
        header.wd = wd;
        header.mask = IN_CREATE;
        header.len = paddedLength;
        std::memcpy(bytes.data + size, &header, sizeof header);
        std::memcpy(bytes.data + size + sizeof header, name, std::strlen(name));
        size += sizeof header + paddedLength;
    };
    put(1, "first", 16);
    // A record with len 0 has no name and is walked as an empty one.
    put(2, "", 0);
    put(3, "third", 16);

    // Each header is 16 bytes, so the records take 32, 16 and 32 bytes, 80 in all. A cut of 1 or
    // 17 leaves the third record incomplete, and the walk ends after the second. A cut of size-32
    // keeps only the first record. A cut of size-16 leaves just the first header without its name,
    // so nothing is walked.
    for (const auto& [cut, expected] : std::vector<std::pair<size_t, std::string>>{{0, "1:first 2: 3:third "},
                                                                                   {1, "1:first 2: "},
                                                                                   {17, "1:first 2: "},
                                                                                   {size - 32, "1:first "},
                                                                                   {size - 16, ""}})
    {
        std::string walked;
        tarvo::forEachInotifyRecord(
            bytes.data, size - cut,
            [&](const tarvo::InotifyRecord& record)
            { walked += std::to_string(record.watch) + ":" + std::string(record.name) + " "; });
        EXPECT_EQ(walked, expected) << "cut " << cut;
    }
}
} // namespace

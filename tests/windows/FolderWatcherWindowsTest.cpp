// The folder watcher's Windows half on real folders under Wine: what
// ReadDirectoryChangesW reports, merged and in order, and the walk over the
// records of one read.

#include "ScratchFolder.h"
#include "WatchRecorder.h"
#include "support/MessagePump.h"
#include "support/TestEnvironment.h"
#include "util/files/FolderChangeReaderWindows.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <windows.h>

namespace
{
using tarvo::FileSystemEvent;
using tarvo::FileSystemWatcher;
using tarvo::test::pumpMessagesFor;
using tarvo::test::pumpMessagesUntil;
using tarvo::test::runsUnderWine;
using tarvo::test::WatchRecorder;
using tarvo::test::WindowsScratchFolder;

// Upper bound for each wait on the message loop; the tests below fail through `waitFor` returning
// false once this runs out, not by hanging.
constexpr int patienceMs = 10000;

// Each test gets its own scratch folder, watcher and recorder. Members are destroyed in reverse
// order, so the scratch folder outlives the watcher that may still be watching it.
struct WindowsWatching : ::testing::Test
{
    // Registering here means every test, including the ones that add nothing more, sees the
    // recorder's calls from its first watched folder on.
    WindowsWatching() { watcher.addListener(&recorder); }
    // The destructor body runs before the members are destroyed, so the recorder is unhooked while
    // the watcher still exists.
    ~WindowsWatching() override { watcher.removeListener(&recorder); }

    // Runs the message thread until the recorder has seen this event for this file, returning
    // false after `patienceMs`, so callers use `ASSERT_TRUE` to stop the test early.
    bool waitFor(const juce::File& file, FileSystemEvent event)
    {
        return pumpMessagesUntil([&] { return recorder.saw(file, event); }, patienceMs);
    }

    WindowsScratchFolder scratch;
    FileSystemWatcher watcher;
    WatchRecorder recorder;
};

// Each step waits for its own event before the next file operation, so each of the three events is
// checked as it arrives.
TEST_F(WindowsWatching, CreationChangeAndDeletionAreReportedUnderTheWatchedFolder)
{
    watcher.addFolder(scratch.root);
    const auto file = scratch / "take.wav";

    ASSERT_TRUE(file.create());
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileCreated));
    ASSERT_TRUE(file.appendText("data"));
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileUpdated));
    ASSERT_TRUE(file.deleteFile());
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileDeleted));
    // The recorder keeps folder-level calls apart from per-file ones; the first call of all is
    // expected to be a folder call naming the watched root.
    EXPECT_TRUE(recorder.calls.front().isFolderCall);
    EXPECT_EQ(recorder.calls.front().file, scratch.root);
}

TEST_F(WindowsWatching, RenameGivesTheOldNameThenTheNewName)
{
    const auto before = scratch / "draft.txt";
    const auto after = scratch / "final.txt";
    // The file is written before watching starts, so its creation is never reported and only the
    // rename is.
    ASSERT_TRUE(before.replaceWithText("mix"));
    watcher.addFolder(scratch.root);

    ASSERT_TRUE(before.moveFileTo(after));
    ASSERT_TRUE(waitFor(after, FileSystemEvent::fileRenamedNewName));

    const auto& calls = recorder.calls;
    // Only per-file calls are searched; folder calls for the same change are skipped.
    const auto oldName =
        std::find_if(calls.begin(), calls.end(),
                     [&](const auto& call)
                     { return !call.isFolderCall && call.event == FileSystemEvent::fileRenamedOldName; });
    ASSERT_NE(oldName, calls.end());
    EXPECT_EQ(oldName->file, before);
    const auto newName =
        std::find_if(calls.begin(), calls.end(),
                     [&](const auto& call)
                     { return !call.isFolderCall && call.event == FileSystemEvent::fileRenamedNewName; });
    // Compares positions in the call list: the old name must come before the new one. `newName`
    // was already seen by `waitFor` above.
    EXPECT_LT(oldName - calls.begin(), newName - calls.begin());
}

TEST_F(WindowsWatching, ChangeInASubfolderNamesItsFileAndTheTopFolder)
{
    // The watch begins before a\b\c exists, so all three levels are made under an active watch.
    watcher.addFolder(scratch.root);
    const auto deep = scratch / "a\\b\\c";
    ASSERT_TRUE(deep.createDirectory());

    const auto file = deep.getChildFile("x.txt");
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileCreated));
    // A change three levels down still yields a folder call naming the watched root, not the
    // subfolder.
    EXPECT_TRUE(recorder.calls.front().isFolderCall);
    EXPECT_EQ(recorder.calls.front().file, scratch.root);
}

TEST_F(WindowsWatching, ChangeInASubfolderThatWasThereBeforeIsReported)
{
    if (runsUnderWine())
        GTEST_SKIP() << "Wine's server watches only the subfolders made after a watch began";
    // Here the subfolders exist before `addFolder`, which is the case the Wine skip above covers.
    const auto deep = scratch / "a\\b";
    ASSERT_TRUE(deep.createDirectory());
    watcher.addFolder(scratch.root);

    const auto file = deep.getChildFile("x.txt");
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileCreated));
}

TEST_F(WindowsWatching, SavesPendingTogetherAreDeliveredAsOneUpdate)
{
    const auto file = scratch / "song.txt";
    ASSERT_TRUE(file.replaceWithText("0"));
    watcher.addFolder(scratch.root);
    // Lets messages queued so far run before the saves start.
    pumpMessagesFor(100);

    // The message thread does not run while the file is saved three times,
    // so the worker merges what it reads meanwhile.
    for (const auto* save : {"1", "2", "3"})
    {
        ASSERT_TRUE(file.appendText(save));
        // About 150 ms of saves pass with no message pumping, so whatever the worker reads in that
        // time is still waiting to be delivered.
        juce::Thread::sleep(50);
    }
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileUpdated));
    // Pumps a while longer so that a second update, if one were sent, would be counted too.
    pumpMessagesFor(200);
    EXPECT_EQ(recorder.count(file, FileSystemEvent::fileUpdated), 1);
}

TEST_F(WindowsWatching, AMissingFolderIsAcceptedAndReportsNothing)
{
    // The folder does not exist yet; creating it and a file inside it afterwards must still
    // produce no calls.
    watcher.addFolder(scratch / "not here");
    ASSERT_TRUE((scratch / "not here").createDirectory());
    ASSERT_TRUE((scratch / "not here\\late.txt").create());
    pumpMessagesFor(300);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(WindowsWatching, RemovingTheFolderCancelsThePendingReadAndStopsReports)
{
    watcher.addFolder(scratch.root);
    pumpMessagesFor(50); // the worker now waits in its read

    // Would wait for the worker's 1000 ms limit, or hang, if the read stayed pending.
    watcher.removeFolder(scratch.root);
    // Made after removal, so any call recorded for it would mean the watch was still running.
    ASSERT_TRUE((scratch / "after.txt").create());
    pumpMessagesFor(300);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(WindowsWatching, TheSameListenerTwiceIsCalledOnce)
{
    // The constructor already added this recorder, so this is the second registration of the same
    // listener.
    watcher.addListener(&recorder);
    watcher.addFolder(scratch.root);
    const auto file = scratch / "one.txt";
    ASSERT_TRUE(file.create());
    ASSERT_TRUE(waitFor(file, FileSystemEvent::fileCreated));
    pumpMessagesFor(100);
    EXPECT_EQ(recorder.count(file, FileSystemEvent::fileCreated), 1);
}

/** Bytes of one read as the system lays them out, built record by record. */
struct RecordBytes
{
    // Lays out one record as the system does. For example, the header is the three `DWORD`s before
    // `FileName` (12 bytes) and "a.txt" adds 10 bytes; 22 rounded up to a multiple of 4 gives 24.
    void add(DWORD action, const std::wstring& name, bool last = false)
    {
        const auto headerBytes = offsetof(FILE_NOTIFY_INFORMATION, FileName);
        const auto size = (headerBytes + name.size() * 2 + 3) & ~std::size_t{3};
        const auto start = bytes.size();
        // `resize` zero-fills, so the rounding padding after the name is zero.
        bytes.resize(start + size, 0);
        FILE_NOTIFY_INFORMATION header{};
        // A zero next offset marks the last record; otherwise it points just past this record's
        // padded size.
        header.NextEntryOffset = last ? 0 : static_cast<DWORD>(size);
        header.Action = action;
        // The length is in bytes, two per `wchar_t` on Windows, not in characters.
        header.FileNameLength = static_cast<DWORD>(name.size() * 2);
        // Only the bytes up to `FileName` are copied from the header struct, so the name written
        // next starts exactly where the system would put it.
        std::memcpy(bytes.data() + start, &header, headerBytes);
        std::memcpy(bytes.data() + start + headerBytes, name.data(), name.size() * 2);
    }

    // The size is passed apart from the buffer so tests can claim fewer bytes than were built, as
    // a short read would.
    std::vector<std::pair<std::uint32_t, std::wstring>> walk(std::size_t size) const
    {
        std::vector<std::pair<std::uint32_t, std::wstring>> seen;
        tarvo::forEachDirectoryChangeRecord(
            bytes.data(), size,
            [&](const tarvo::DirectoryChangeRecord& record)
            { seen.emplace_back(record.action, std::wstring(record.name, record.nameLength)); });
        return seen;
    }

    std::vector<unsigned char> bytes;
};

TEST(DirectoryChangeRecords, AreWalkedInOrderUntilTheLastOne)
{
    RecordBytes read;
    read.add(FILE_ACTION_RENAMED_OLD_NAME, L"a.txt");
    read.add(FILE_ACTION_RENAMED_NEW_NAME, L"sub\\b.txt");
    read.add(FILE_ACTION_MODIFIED, L"c", true);
    // 24 + 32 ("sub\\b.txt", 12 + 18 rounded up) + 16 ("c", 12 + 2 rounded up) = 72 bytes.
    const auto seen = read.walk(read.bytes.size());
    ASSERT_EQ(seen.size(), 3u);
    // 4, 5 and 3 are the values of the rename-old, rename-new and modified actions.
    EXPECT_EQ(seen[0], std::make_pair(std::uint32_t{4}, std::wstring(L"a.txt")));
    EXPECT_EQ(seen[1], std::make_pair(std::uint32_t{5}, std::wstring(L"sub\\b.txt")));
    EXPECT_EQ(seen[2], std::make_pair(std::uint32_t{3}, std::wstring(L"c")));
}

TEST(DirectoryChangeRecords, ACutOffOrRunawayRecordEndsTheWalk)
{
    RecordBytes read;
    read.add(FILE_ACTION_ADDED, L"first.txt");
    read.add(FILE_ACTION_ADDED, L"second.txt", true);

    // The second record's name runs past the bytes the system handed over.
    EXPECT_EQ(read.walk(read.bytes.size() - 4).size(), 1u);
    // Not even a whole header.
    EXPECT_EQ(read.walk(6).size(), 0u);

    // A next offset past the end, and a name length beyond the bytes.
    auto broken = read;
    auto* header = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(broken.bytes.data());
    // The first record is still whole and reported, and the walk stops at its offset beyond the 64
    // bytes.
    header->NextEntryOffset = 1u << 30;
    EXPECT_EQ(broken.walk(broken.bytes.size()).size(), 1u);
    // Now the first record's own name runs past the end, so not even it is reported.
    header->FileNameLength = 1u << 30;
    EXPECT_EQ(broken.walk(broken.bytes.size()).size(), 0u);
}

TEST(DirectoryChangeRecords, ActionsMapToEventsAndUnknownOnesAreSkipped)
{
    const std::pair<DWORD, FileSystemEvent> table[] = {
        {FILE_ACTION_ADDED, FileSystemEvent::fileCreated},
        {FILE_ACTION_REMOVED, FileSystemEvent::fileDeleted},
        {FILE_ACTION_MODIFIED, FileSystemEvent::fileUpdated},
        {FILE_ACTION_RENAMED_OLD_NAME, FileSystemEvent::fileRenamedOldName},
        {FILE_ACTION_RENAMED_NEW_NAME, FileSystemEvent::fileRenamedNewName},
    };
    for (const auto& [action, expected] : table)
    {
        // Value-initialised, so a passing check shows the call wrote the mapped event.
        FileSystemEvent event{};
        ASSERT_TRUE(tarvo::eventOfDirectoryChangeAction(action, event)) << action;
        EXPECT_EQ(event, expected) << action;
    }
    FileSystemEvent untouched = FileSystemEvent::fileUpdated;
    // 0 and 6 fall just outside the five actions 1 to 5 listed above.
    EXPECT_FALSE(tarvo::eventOfDirectoryChangeAction(0, untouched));
    EXPECT_FALSE(tarvo::eventOfDirectoryChangeAction(6, untouched));
}
} // namespace

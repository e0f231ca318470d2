// Named shared memory: one block per name among a user's processes, at its
// creator's size, private to the user, and gone from /dev/shm once its last
// user has gone, also when one of them crashed.

#include "util/files/SharedMemory.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using tarvo::SharedMemory;

// Fixture that names each test's blocks with a tag made of the process id and the test name, so
// concurrent runs and other tests never share an object.
struct SharedBlocks : ::testing::Test
{
    SharedBlocks()
        : tag("tarvo-test-" + juce::String(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
    }

    // Every test must leave no object with its tag in /dev/shm. Any that remain are removed so
    // that later runs do not inherit them.
    ~SharedBlocks() override
    {
        const auto left = objectsLeft();
        // The message after << is evaluated only when the expectation fails, so left.front() runs
        // only when left is not empty.
        EXPECT_TRUE(left.empty()) << left.front();
        for (const auto& path : left)
            std::filesystem::remove(path);
    }

    /** Objects in /dev/shm whose names hold this test's tag. */
    std::vector<std::string> objectsLeft() const
    {
        // Matches on a substring, so blocks named with the tag plus a suffix (such as tag +
        // "mixbus1") are found too.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
            if (entry.path().filename().string().find(tag.toStdString()) != std::string::npos)
                left.push_back(entry.path().string());
        return left;
    }

    /** The object that a name of this test's own maps to. */
    std::string objectPath(const juce::String& legalName) const
    {
        // The object name the tests expect for a name that is already a legal file name: with
        // effective user 1000 and name "x", the path is /dev/shm/tarvo-1000-x.
        return "/dev/shm/tarvo-" + std::to_string(::geteuid()) + "-" + legalName.toStdString();
    }

    // Byte i gets seed + i mod 97; with seed 'a', byte 98 is 'b'. holds checks the same pattern,
    // so it passes only when the bytes really come from a block filled under the same seed.
    static void fill(const SharedMemory& block, char seed)
    {
        auto* bytes = static_cast<char*>(block.getData());
        for (int i = 0; i < block.getSize(); ++i)
            bytes[i] = static_cast<char>(seed + i % 97);
    }

    static bool holds(const SharedMemory& block, char seed)
    {
        const auto* bytes = static_cast<const char*>(block.getData());
        for (int i = 0; i < block.getSize(); ++i)
            if (bytes[i] != static_cast<char>(seed + i % 97))
                return false;
        return true;
    }

    const juce::String tag;
};

TEST_F(SharedBlocks, TwoOfOneNameShareTheBytesAndTheFirstOnesSize)
{
    SharedMemory first(tag, 4096);
    ASSERT_NE(first.getData(), nullptr);
    EXPECT_EQ(first.getSize(), 4096);
    fill(first, 'a');

    // Sizes smaller than, equal to and larger than the first, and 0, all attach to the existing
    // block at its 4096 bytes. Size 0 counts here only because the block already exists.
    for (const int asked : {16, 4096, 1 << 20, 0})
    {
        SharedMemory second(tag, asked);
        ASSERT_NE(second.getData(), nullptr) << asked;
        // Each object maps the block at its own address, yet both addresses reach the same bytes.
        EXPECT_NE(second.getData(), first.getData());
        EXPECT_EQ(second.getSize(), 4096) << asked;
        EXPECT_TRUE(holds(second, 'a'));
    }

    SharedMemory third(tag, 1);
    // Asked for 1 byte, third still maps all 4096, so index 4095 is in range, and the write shows
    // through first.
    static_cast<char*>(third.getData())[4095] = '!';
    EXPECT_EQ(static_cast<char*>(first.getData())[4095], '!');
}

// The odd names reach the same block as "mixbus1": they get plain's size, 64, rather than their
// own 128 or 256, and they hold plain's bytes. So the characters that file names cannot hold do
// not make a different block.
TEST_F(SharedBlocks, NamesAreMadeLegalAsFileNamesFirst)
{
    SharedMemory plain(tag + "mixbus1", 64);
    SharedMemory odd(tag + "mix/bus:1", 128);
    SharedMemory odder(tag + "\"mix\\bus?*1|<>", 256);
    ASSERT_NE(plain.getData(), nullptr);
    fill(plain, 'x');
    EXPECT_EQ(odd.getSize(), 64);
    EXPECT_EQ(odder.getSize(), 64);
    EXPECT_TRUE(holds(odd, 'x'));
    EXPECT_TRUE(holds(odder, 'x'));
}

// 300 two-byte characters make 600 bytes of name plus the tag. The second object still gets the
// first one's 32 bytes, so the long name maps to one object both times.
TEST_F(SharedBlocks, ALongNameStillNamesOneBlock)
{
    const auto longName = tag + juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), 300);
    SharedMemory first(longName, 32);
    SharedMemory second(longName, 8);
    ASSERT_NE(first.getData(), nullptr);
    EXPECT_EQ(second.getSize(), 32);
}

// The object stays while any object maps it, whichever order they go in. Here first goes before
// third, and the object is removed only when third, the last user, goes.
TEST_F(SharedBlocks, TheBlockIsGoneWhenItsLastUserHasGone)
{
    const auto path = objectPath(tag);
    {
        auto first = std::make_unique<SharedMemory>(tag, 256);
        fill(*first, 'q');
        {
            SharedMemory second(tag, 256);
            EXPECT_TRUE(std::filesystem::exists(path));
        }
        EXPECT_TRUE(std::filesystem::exists(path)); // the first still maps it
        SharedMemory third(tag, 1);
        EXPECT_TRUE(holds(third, 'q'));
        first.reset();
        EXPECT_TRUE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    SharedMemory fresh(tag, 8); // a new block, at its new creator's size
    EXPECT_EQ(fresh.getSize(), 8);
}

TEST_F(SharedBlocks, AnotherProcessSeesTheBytesAndTheSize)
{
    SharedMemory parent(tag, 10000);
    ASSERT_NE(parent.getData(), nullptr);
    fill(parent, 'p');

    const pid_t child = ::fork();
    if (child == 0)
    {
        // The child process attaches with size 1, so it must see the parent's 10000 bytes and
        // pattern. Exit code 1 means a wrong size or no data, and 2 means wrong bytes.
        SharedMemory mine(tag, 1);
        int code = 0;
        if (mine.getData() == nullptr || mine.getSize() != 10000)
            code = 1;
        else if (!holds(mine, 'p'))
            code = 2;
        else
            std::memcpy(mine.getData(), "child", 5);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Bytes the child wrote before exiting are visible in the parent's mapping.
    EXPECT_EQ(std::memcmp(parent.getData(), "child", 5), 0);
}

// The killed child leaves the object behind. The next user attaches to it at the child's 512
// bytes, and removes it when it goes as the last user.
TEST_F(SharedBlocks, AfterACrashedUserTheNextOneToComeAndGoCleansUp)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        SharedMemory mine(tag, 512);
        fill(mine, 'c');
        ::raise(SIGKILL); // no destructor, no clean-up
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(std::filesystem::exists(objectPath(tag)));

    {
        SharedMemory later(tag, 64);
        EXPECT_EQ(later.getSize(), 512);
        EXPECT_TRUE(holds(later, 'c'));
    }
    EXPECT_FALSE(std::filesystem::exists(objectPath(tag)));
}

TEST_F(SharedBlocks, ABlockOfNoBytesIsNeitherCreatedNorLeftBehind)
{
    // Zero, negative and the most negative sizes give no data, size 0 and no object at all.
    for (const int asked : {0, -1, std::numeric_limits<int>::min()})
    {
        SharedMemory nothing(tag, asked);
        EXPECT_EQ(nothing.getData(), nullptr);
        EXPECT_EQ(nothing.getSize(), 0);
        EXPECT_FALSE(std::filesystem::exists(objectPath(tag)));
    }
}

TEST_F(SharedBlocks, ABlockIsOnlyItsUsersOwn)
{
    {
        SharedMemory mine(tag, 64);
        struct stat info
        {
        };
        ASSERT_EQ(::stat(objectPath(tag).c_str(), &info), 0);
        // The object is readable and writable by its owner only, and owned by the effective user.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_uid, ::geteuid());
    }

    // One that others may read under our name is not taken, nor removed.
    const auto shared = "/tarvo-" + std::to_string(::geteuid()) + "-" + tag.toStdString();
    // The leading slash names the same object that objectPath finds in /dev/shm. O_EXCL makes sure
    // this test created it.
    const int fd = ::shm_open(shared.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Making it readable by others is what SharedMemory must refuse. It must also leave the object
    // in place, which the test itself then unlinks so that the fixture finds nothing left.
    ASSERT_EQ(::fchmod(fd, 0644), 0);
    ASSERT_EQ(::ftruncate(fd, 64), 0);
    ::close(fd);
    {
        SharedMemory refused(tag, 64);
        EXPECT_EQ(refused.getData(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(objectPath(tag)));
    ::shm_unlink(shared.c_str());
}

TEST_F(SharedBlocks, OneThatAnotherUserPutUnderOurNameIsRefused)
{
    // Only root can switch to another user, which this test needs for the child.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user";
    const auto name = "/tarvo-0-" + tag.toStdString();
    const pid_t child = ::fork();
    if (child == 0)
    {
        const auto* nobody = ::getpwnam("nobody");
        // The group is set before the user, because once setuid drops root the process can no
        // longer change its group. 65534 is used when there is no "nobody" entry, and exit code
        // 100 means the switch failed.
        if (::setgid(nobody != nullptr ? nobody->pw_gid : 65534) != 0 ||
            ::setuid(nobody != nullptr ? nobody->pw_uid : 65534) != 0)
            ::_exit(100);
        // As the other user, the child creates the object under root's own name (uid 0), so the
        // block that SharedMemory would open is another user's.
        const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ::_exit(fd >= 0 && ::ftruncate(fd, 64) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    {
        SharedMemory refused(tag, 64);
        EXPECT_EQ(refused.getData(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists("/dev/shm" + name));
    ::shm_unlink(name.c_str());
}

// Four threads each create and destroy a block 300 times, each asking for 64 + t bytes. Whichever
// creates the block sets its size, so any size from 64 to 67 is right. A size below 64 would mean
// a block was seen before it was sized. The fixture then checks that nothing is left.
TEST_F(SharedBlocks, UsersComingAndGoingAtOnceNeverSeeAnUnsizedBlockAndLeaveNothing)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t)
    {
        users.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 300; ++i)
                {
                    SharedMemory block(tag, 64 + t);
                    if (block.getData() == nullptr || block.getSize() < 64 || block.getSize() > 67)
                        ++failures;
                    else
                        static_cast<char*>(block.getData())[block.getSize() - 1] = 1;
                }
            });
    }
    for (auto& user : users)
        user.join();
    EXPECT_EQ(failures, 0);
}
} // namespace

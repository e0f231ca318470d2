#pragma once

#include "support/CaseName.h"
#include "support/LocalHttpServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <string>

namespace tarvo::test
{
/** A test with the shared local server, reached directly whatever proxy the
    machine is set up with. */
class NetTest : public ::testing::Test
{
protected:
    NetTest()
    {
        setenv("NO_PROXY", "127.0.0.1", 1);
        setenv("no_proxy", "127.0.0.1", 1);
    }

    juce::String address(const std::string& path) const { return server.baseAddress() + path; }

    static double millisecondsSince(double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

    LocalHttpServer server;
};

/** The number of this process's threads whose name starts like the given one
    (the system keeps 15 characters of a thread's name). */
inline int countThreadsNamed(const std::string& name)
{
    const auto shortName = name.substr(0, 15);
    int count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        if (std::getline(comm, threadName) && threadName == shortName)
            ++count;
    }
    return count;
}

/** The number of such threads once those that have ended their work are gone:
    a thread that has returned takes a moment to leave the system's list, a
    thread left behind is still there after the wait. */
inline int threadsLeft(const std::string& name, int waitMs = 2000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(waitMs);
    while (countThreadsNamed(name) > 0 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep(2);
    return countThreadsNamed(name);
}

/** The bytes as a string, for comparisons. */
inline std::string bytesOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** The text packed in the gzip format, by the framework's compressor. */
inline std::string gzipped(const std::string& text)
{
    juce::MemoryOutputStream packed;
    {
        juce::GZIPCompressorOutputStream gzip(packed, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        gzip.write(text.data(), text.size());
    }
    return std::string(static_cast<const char*>(packed.getData()), packed.getDataSize());
}
} // namespace tarvo::test

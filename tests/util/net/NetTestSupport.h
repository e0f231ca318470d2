#pragma once

#include "support/CaseName.h"
#include "support/EnvironmentVariable.h"
#include "support/LocalHttpServer.h"
#include "support/ThreadNames.h"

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
    NetTest() { bypassProxyForLocalServers(); }

    juce::String address(const std::string& path) const { return server.baseAddress() + path; }

    static double millisecondsSince(double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

    LocalHttpServer server;
};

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

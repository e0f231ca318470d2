#pragma once

#include "support/CaseName.h"
#include "support/EnvironmentVariable.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/ThreadNames.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <ostream>
#include <string>
#include <vector>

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
/** A gzip-encoded answer whose body is exactly these bytes. */
inline ScriptedAnswer sentAsGzip(const std::string& bytes)
{
    ScriptedAnswer answer{200, bytes};
    answer.headers = {"Content-Encoding: gzip"};
    return answer;
}

/** An answer without a length: the body ends with the connection. */
inline ScriptedAnswer closeDelimited(const std::string& body)
{
    ScriptedAnswer answer{200, body};
    answer.closeDelimited = true;
    return answer;
}

/** The answer with its body cut off after half of it, by a reset (as a
    dropped connection ends) or by an orderly close. */
inline ScriptedAnswer cutAfterHalf(ScriptedAnswer answer, bool reset)
{
    answer.dropAfterBytes = static_cast<std::int64_t>(answer.body.size() / 2);
    answer.dropWithReset = reset;
    return answer;
}

struct BrokenCase
{
    const char* name;
    ScriptedAnswer answer;
    // Wine's WinINet hands over a chunked body that breaks off, and (mostly)
    // a body without length ended by a reset, as if it had ended well: no
    // call tells them apart, so these cases cannot be shown under Wine.
    bool toldByWine = true;
};

/** Skips a case that Wine's WinINet does not report (see BrokenCase). */
#define SKIP_BREAKS_THAT_WINE_HIDES(broken)                                                                  \
    if (::tarvo::test::runsUnderWine() && !(broken).toldByWine)                                              \
    GTEST_SKIP() << "Wine's WinINet reports this break as the end of the body"

inline void PrintTo(const BrokenCase& broken, std::ostream* out)
{
    *out << broken.name;
}

/** Bodies that break off before their end, with and without an announced
    length: no client may take one for the whole resource. */
inline std::vector<BrokenCase> brokenBodies()
{
    const std::string text = "Part of a body that never arrives whole. " + std::string(6000, '-');
    auto chunked = ScriptedAnswer{200, text};
    chunked.chunked = true;
    chunked.pieceBytes = 1000;
    return {
        {"LengthThenReset", cutAfterHalf({200, text}, true)},
        {"LengthThenClose", cutAfterHalf({200, text}, false)},
        {"ChunksThenReset", cutAfterHalf(chunked, true), false},
        {"ChunksThenCloseWithoutTheLastChunk", cutAfterHalf(chunked, false), false},
        {"NoLengthThenReset", cutAfterHalf(closeDelimited(text), true), false},
        {"GzipWithLengthThenReset", cutAfterHalf(sentAsGzip(gzipped(text + text)), true)},
    };
}
} // namespace tarvo::test

// 16 MiB documents that bring names, through every reader of outside data
// (goal: under a second each). "Flood": distinct names, each sorting before
// the last, until the document ends or the reader gives up. "AtTheBounds": the
// most a readable document may bring: as many distinct names as allowed,
// each element or object as wide as allowed, repeated to 16 MiB, read in
// full. The floor is a peer reading the same bytes: the framework's own XML
// and JSON readers, msgpack-c; for property lists, the XML reading under them.

#include "support/NameFloods.h"
#include "util/data/MessagePack.h"
#include "util/data/OutsideNames.h"
#include "util/data/PropertyList.h"
#include "util/data/ValueTreeJson.h"
#include "util/xml/LenientXml.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>
#include <string>

namespace
{
// Just under the largest document the XML reader takes.
constexpr size_t documentBytes = (size_t(16) << 20) - 65536;

using tarvo::test::floodName;

/** The n-th of the most distinct names a document may bring, in turn. */
std::string boundedName(int index)
{
    // The name count is the allowed maximum less 16, and the index wraps at that count, so after
    // that many names they come round again in the same order and no document brings more distinct
    // names than that.
    const auto names = static_cast<int>(tarvo::OutsideNames::defaultMaxDistinct) - 16;
    return floodName({}, index % names, names);
}

std::string xmlFlood()
{
    // The count asked of the flood grows with the document: 16 MiB less 64 KiB, divided by 12.
    return tarvo::test::xmlElementFlood(static_cast<int>(documentBytes / 12));
}

std::string xmlAtTheBounds()
{
    std::string xml = "<r>";
    // The size is checked only before each element, so the document passes documentBytes by at
    // most one element and the closing tag; the name counter runs on across elements, so each
    // attribute takes the next name in turn.
    for (int name = 0; xml.size() < documentBytes;)
    {
        xml += "<e";
        for (int a = 0; a < tarvo::LenientXml::maxAttributesPerElement; ++a)
            xml += " " + boundedName(name++) + "=\"\"";
        xml += "/>";
    }
    return xml + "</r>";
}

std::string messagePackFlood()
{
    return tarvo::test::messagePackKeyFlood(static_cast<int>(documentBytes / 12));
}

std::string messagePackAtTheBounds()
{
    const int perMap = tarvo::maxKeysPerObject;
    // The 3 is each map's header: its marker and a two-byte count.
    const auto mapBytes = static_cast<size_t>(perMap) * 11 + 3; // fixstr of 9, nil
    // Whole maps only, rounded down, so the maps themselves stay within documentBytes; the array
    // header adds five bytes.
    const auto maps = static_cast<uint32_t>(documentBytes / mapBytes);
    std::string bytes;
    // An array with a 32-bit count, written big-endian most significant byte first, holds all the
    // maps.
    bytes += static_cast<char>(0xdd);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((maps >> shift) & 0xff);
    for (uint32_t map = 0, name = 0; map < maps; ++map)
    {
        // A map with a 16-bit big-endian count, so maxKeysPerObject must fit in two bytes.
        bytes += static_cast<char>(0xde);
        bytes += static_cast<char>((perMap >> 8) & 0xff);
        bytes += static_cast<char>(perMap & 0xff);
        for (int k = 0; k < perMap; ++k)
        {
            const auto key = boundedName(static_cast<int>(name++));
            // A fixstr keeps its length in the marker's low five bits, so each key must stay under
            // 32 bytes.
            bytes += static_cast<char>(0xa0 + key.size());
            bytes += key;
            // Each key's value is nil, the smallest value there is.
            bytes += static_cast<char>(0xc0);
        }
    }
    return bytes;
}

std::string plistFlood()
{
    return tarvo::test::plistKeyFlood(static_cast<int>(documentBytes / 29));
}

std::string plistAtTheBounds()
{
    std::string xml = "<plist><dict>";
    for (int dict = 0, name = 0; xml.size() < documentBytes; ++dict)
    {
        // The outer keys cycle through d0 to d7, so the outer dict brings at most eight names of
        // its own; the names to count come from the inner dicts.
        xml += "<key>d" + std::to_string(dict % 8) + "</key><dict>";
        for (int k = 0; k < tarvo::maxKeysPerObject; ++k)
            xml += "<key>" + boundedName(name++) + "</key><true/>";
        xml += "</dict>";
    }
    return xml + "</dict></plist>";
}

std::string jsonFlood()
{
    return tarvo::test::jsonKeyFlood(static_cast<int>(documentBytes / 15));
}

std::string jsonAtTheBounds()
{
    // Every object goes into the one array under "list".
    std::string json = "{\"_name\":\"t\",\"list\":[";
    for (int object = 0, name = 0; json.size() < documentBytes; ++object)
    {
        // A comma goes before every object but the first, so the array stays valid JSON.
        json += object == 0 ? "{" : ",{";
        for (int k = 0; k < tarvo::maxKeysPerObject; ++k)
            json += (k == 0 ? "\"" : ",\"") + boundedName(name++) + "\":1";
        json += "}";
    }
    return json + "]}";
}

juce::String textOf(const std::string& bytes)
{
    // The length goes in as an int, which a document of about 16 MiB fits.
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

// The document is built before the timing loop, so only reading is timed; bytes processed is
// iterations times the document's size.
template <typename Read> void run(benchmark::State& state, const std::string& document, Read read)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(read(document));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
}

bool lenientXml(const std::string& bytes)
{
    return tarvo::LenientXml::parse(bytes.data(), bytes.size()) != nullptr;
}

bool messagePack(const std::string& bytes)
{
    // Building the MemoryBlock copies the bytes, so each timed read includes that copy.
    return !tarvo::fromMessagePack(juce::MemoryBlock(bytes.data(), bytes.size())).isVoid();
}

bool plist(const std::string& bytes)
{
    // textOf decodes UTF-8 within the timed read, as it does for json and the framework readers.
    return tarvo::parsePlist(textOf(bytes)).isObject();
}

bool json(const std::string& bytes)
{
    return tarvo::valueTreeFromJSON(textOf(bytes)).isValid();
}

void Flood_Xml(benchmark::State& state)
{
    run(state, xmlFlood(), lenientXml);
}
void AtTheBounds_Xml(benchmark::State& state)
{
    run(state, xmlAtTheBounds(), lenientXml);
}
void Floor_Xml_FrameworkReader(benchmark::State& state)
{
    // The floor reads the very bytes AtTheBounds_Xml reads, so the two are compared on equal
    // input.
    run(state, xmlAtTheBounds(),
        [](const std::string& bytes) { return juce::parseXML(textOf(bytes)) != nullptr; });
}

void Flood_MessagePack(benchmark::State& state)
{
    run(state, messagePackFlood(), messagePack);
}
void AtTheBounds_MessagePack(benchmark::State& state)
{
    run(state, messagePackAtTheBounds(), messagePack);
}
void Floor_MessagePack_MsgpackC(benchmark::State& state)
{
    run(state, messagePackAtTheBounds(),
        [](const std::string& bytes)
        {
            const auto handle = msgpack::unpack(bytes.data(), bytes.size());
            // Success here is a top-level array, what messagePackAtTheBounds always writes.
            return handle.get().type == msgpack::type::ARRAY;
        });
}

void Flood_Plist(benchmark::State& state)
{
    run(state, plistFlood(), plist);
}
void AtTheBounds_Plist(benchmark::State& state)
{
    run(state, plistAtTheBounds(), plist);
}
void Floor_Plist_XmlUnderIt(benchmark::State& state)
{
    // The plist document read as bare XML, so what AtTheBounds_Plist takes beyond this is the
    // plist layer alone.
    run(state, plistAtTheBounds(), lenientXml);
}

void Flood_Json(benchmark::State& state)
{
    run(state, jsonFlood(), json);
}
void AtTheBounds_Json(benchmark::State& state)
{
    run(state, jsonAtTheBounds(), json);
}
void Floor_Json_FrameworkReader(benchmark::State& state)
{
    run(state, jsonAtTheBounds(),
        [](const std::string& bytes)
        {
            juce::var parsed;
            // wasOk is the only result kept; parsed is dropped with each iteration.
            return juce::JSON::parse(textOf(bytes), parsed).wasOk();
        });
}
} // namespace

// Every benchmark reports in milliseconds, each reader's three runs side by side.
BENCHMARK(Flood_Xml)->Unit(benchmark::kMillisecond);
BENCHMARK(AtTheBounds_Xml)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_Xml_FrameworkReader)->Unit(benchmark::kMillisecond);
BENCHMARK(Flood_MessagePack)->Unit(benchmark::kMillisecond);
BENCHMARK(AtTheBounds_MessagePack)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_MessagePack_MsgpackC)->Unit(benchmark::kMillisecond);
BENCHMARK(Flood_Plist)->Unit(benchmark::kMillisecond);
BENCHMARK(AtTheBounds_Plist)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_Plist_XmlUnderIt)->Unit(benchmark::kMillisecond);
BENCHMARK(Flood_Json)->Unit(benchmark::kMillisecond);
BENCHMARK(AtTheBounds_Json)->Unit(benchmark::kMillisecond);
BENCHMARK(Floor_Json_FrameworkReader)->Unit(benchmark::kMillisecond);

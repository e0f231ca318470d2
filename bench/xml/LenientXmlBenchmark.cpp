// The lenient reader against the framework's own recursive parser, on the
// documents it reads: a state chunk, a news feed, a wide list and long text.
// The framework's parser is the floor: the reader does the same work plus
// its checks, without recursion.

#include "util/xml/LenientXml.h"

#include <benchmark/benchmark.h>

namespace
{
// A small plug-in state: an outer "state" element whose "valueTree" attribute holds another
// element's whole XML as escaped text, plus two "param" children, so attribute values are full of
// entities.
juce::String stateChunk()
{
    juce::XmlElement tree("state");
    tree.setAttribute("width", 400);
    tree.setAttribute("height", 160);
    juce::XmlElement root("state");
    root.setAttribute("valueTree", tree.toString());
    root.setAttribute("program", 0);
    for (const auto* uid : {"ab", "level"})
    {
        auto* param = root.createNewChildElement("param");
        param->setAttribute("uid", uid);
        param->setAttribute("val", -6.5);
    }
    return root.toString();
}

// A hundred items, each with an entity in its title and a CDATA section whose markup must come
// through as text.
juce::String newsFeed()
{
    juce::String feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>News</title>";
    for (int i = 0; i < 100; ++i)
        feed << "<item><title>Article " << i << " &amp; more</title><link>/news/" << i
             << "</link><pubDate>Sun, 13 Dec 2026 10:00:00 +0000</pubDate><description><![CDATA[<p>Text of "
             << i << "</p>]]></description></item>";
    return feed + "</channel></rss>";
}

// Ten thousand empty siblings under one root: width without depth.
juce::String wideList()
{
    juce::String list = "<list>";
    for (int i = 0; i < 10000; ++i)
        list << "<i n=\"" << i << "\" name=\"entry " << i << "\"/>";
    return list + "</list>";
}

// One element holding 20000 CRLF-ended lines of text with entities.
juce::String longText()
{
    juce::String text = "<a>";
    for (int i = 0; i < 20000; ++i)
        text << "Line " << i << " of a long text, with an &amp; now and then.\r\n";
    return text + "</a>";
}

// Only parsing is timed; each document is built once, before the loop. Bytes per second come from
// the UTF-8 size times the iteration count, so both readers are measured on the same input.
template <typename Read> void read(benchmark::State& state, const juce::String& document, Read parse)
{
    for (auto _ : state)
    {
        auto xml = parse(document);
        // Keeps the parsed tree from being optimised away.
        benchmark::DoNotOptimize(xml.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(document.getNumBytesAsUTF8()));
}

void lenient(benchmark::State& state, juce::String (*document)())
{
    read(state, document(), [](const juce::String& text) { return tarvo::LenientXml::parse(text); });
}

void framework(benchmark::State& state, juce::String (*document)())
{
    read(state, document(), [](const juce::String& text) { return juce::parseXML(text); });
}
} // namespace

// Each document runs under both readers, framework first, so the pairs sit together in the report.
BENCHMARK_CAPTURE(framework, stateChunk, stateChunk);
BENCHMARK_CAPTURE(lenient, stateChunk, stateChunk);
BENCHMARK_CAPTURE(framework, newsFeed, newsFeed);
BENCHMARK_CAPTURE(lenient, newsFeed, newsFeed);
BENCHMARK_CAPTURE(framework, wideList, wideList);
BENCHMARK_CAPTURE(lenient, wideList, wideList);
BENCHMARK_CAPTURE(framework, longText, longText);
BENCHMARK_CAPTURE(lenient, longText, longText);

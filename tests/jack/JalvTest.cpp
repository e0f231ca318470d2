// Cambrel.lv2 in a second real LV2 host: Debian's console jalv, a JACK
// client, on a private JACK server with the dummy back end. It lists the
// plug-in's controls with their values, and plays the state it restores
// from a saved state folder.

#include "CambrelLv2.h"
#include "support/ChildProgram.h"
#include "support/TestEnvironment.h"
#include "support/WaitFor.h"
#include "support/jack/JackServer.h"
#include "support/jack/SourcesClient.h"

#include <chrono>
#include <cmath>
#include <jack/jack.h>
#include <juce_core/juce_core.h>
#include <thread>

namespace
{
using cambrel::test::JackServer;
using cambrel::test::SourcesClient;
using tarvo::test::ProgramRun;
using tarvo::test::runProgram;

/** jalv with the built bundle alone, on the given server, reading its prompt's commands from a shell. */
ProgramRun runJalv(const JackServer& server, const juce::String& clientName, const juce::String& input,
                   const juce::String& options = {})
{
    // An empty DISPLAY: the plug-in opens no display, and never falls back to :0.
    juce::StringArray command{"env", "DISPLAY=", "LV2_PATH=" CAMBREL_LV2_FOLDER};
    for (const auto& setting : server.clientEnvironment())
        command.add(setting);
    command.addArray(juce::StringArray{
        "sh", "-c", input + " | " JALV_PATH " -n " + clientName + " -x " + options + " " CAMBREL_LV2_URI});
    return runProgram(command, 60);
}

/** A control's value as jalv printed it ("symbol = value"), or NaN. */
float printedValue(const ProgramRun& run, const juce::String& symbol)
{
    for (auto line : juce::StringArray::fromLines(run.output))
    {
        line = line.trimCharactersAtStart("> ");
        if (line.startsWith(symbol + " = "))
            return line.fromFirstOccurrenceOf(" = ", false, false).getFloatValue();
    }
    return std::nanf("");
}

TEST(Jalv, ListsCambrelsControlsWithTheirDefaults)
{
    JackServer server;
    ASSERT_TRUE(server.isRunning()) << server.error();

    const auto run = runJalv(server, "cambrel-list", "printf 'controls\\n'");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Every parameter, by its symbol. The console prints its own copy of the
    // values, which it never reads back from a plug-in: the defaults.
    for (const auto* symbol :
         {"cambrel_ab", "cambrel_level", "cambrel_match", "cambrel_align", "cambrel_delta"})
        EXPECT_EQ(printedValue(run, symbol), 0.0f) << symbol << "\n" << run.output;
}

/** A state folder as LV2 hosts save it (lilv's layout), holding the plug-in's state. */
juce::File savedStateFolder(const std::vector<tarvo::lv2host::StateProperty>& state)
{
    const auto folder = juce::File(tarvo::test::temporaryHome().string()).getChildFile("jalv-state");
    (void)folder.deleteRecursively();
    EXPECT_TRUE(folder.createDirectory());
    juce::String value;
    for (const auto& property : state)
        if (property.key == std::string(CAMBREL_LV2_URI) + ":StateString")
            value = juce::String::fromUTF8(property.value.data(), static_cast<int>(property.value.size()))
                        .trimCharactersAtEnd(juce::String::charToString(0));
    EXPECT_TRUE(value.isNotEmpty());
    folder.getChildFile("manifest.ttl")
        .replaceWithText("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                         "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <" CAMBREL_LV2_URI "> ;\n"
                         "\trdfs:seeAlso <state.ttl> .\n");
    folder.getChildFile("state.ttl")
        .replaceWithText("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                         "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                         "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" CAMBREL_LV2_URI "> ;\n"
                         "\tstate:state [\n\t\t<" CAMBREL_LV2_URI ":StateString> \"" +
                         value + "\"\n\t] .\n");
    return folder;
}

TEST(Jalv, PlaysTheStateItRestores)
{
    // A state saved with A at -6 dB.
    auto saved = cambrel::test::loadCambrelLv2();
    ASSERT_NE(saved, nullptr);
    saved->setParameter(saved->findParameter("level"), -6.0f);
    cambrel::test::runOneBlock(*saved);
    const auto folder = savedStateFolder(saved->saveState());

    JackServer server;
    ASSERT_TRUE(server.isRunning()) << server.error();
    // A plays 0.5, B 0.25; jalv's output is recorded.
    SourcesClient sources(server.name(), {0.5f, 0.5f, 0.25f, 0.25f}, 60 * JackServer::sampleRate);
    ASSERT_TRUE(sources.isRunning()) << sources.error();

    // jalv runs until the test has heard it: its input ends when the stop file appears.
    const juce::String client = "cambrel-state";
    const auto stopFile = folder.getSiblingFile("jalv-stop");
    (void)stopFile.deleteFile();
    ProgramRun jalv;
    std::thread host(
        [&]
        {
            jalv = runJalv(server, client,
                           "while [ ! -e '" + stopFile.getFullPathName() + "' ]; do sleep 0.1; done",
                           "-l '" + folder.getFullPathName() + "'");
        });
    struct StopsJalv
    {
        const juce::File& file;
        std::thread& thread;
        void now()
        {
            (void)file.create();
            if (thread.joinable())
                thread.join();
        }
        ~StopsJalv() { now(); }
    } stopsJalv{stopFile, host};

    // Wired as a user would in a patchbay, once jalv's ports are there.
    const auto port = [&](const char* symbol) { return (client + ":" + symbol).toStdString(); };
    ASSERT_TRUE(tarvo::test::waitFor(
        [&] { return jack_port_by_name(sources.handle(), port("audio_out_2").c_str()) != nullptr; },
        std::chrono::seconds(20), std::chrono::milliseconds(25)))
        << "jalv's ports did not appear";
    const std::pair<std::string, std::string> wires[] = {
        {SourcesClient::portName("a_left"), port("audio_in_1")},
        {SourcesClient::portName("a_right"), port("audio_in_2")},
        {SourcesClient::portName("b_left"), port("audio_in_3")},
        {SourcesClient::portName("b_right"), port("audio_in_4")},
        {port("audio_out_1"), SourcesClient::portName("rec_left")},
        {port("audio_out_2"), SourcesClient::portName("rec_right")}};
    for (const auto& [from, to] : wires)
        ASSERT_TRUE(sources.connect(from, to)) << from << " -> " << to;

    // Two seconds of the server's frames once wired, however slowly the machine runs.
    const auto wiredAt = sources.recordedFrames();
    ASSERT_TRUE(
        tarvo::test::waitFor([&] { return sources.recordedFrames() >= wiredAt + 2 * JackServer::sampleRate; },
                             std::chrono::seconds(30), std::chrono::milliseconds(25)))
        << "the server's clock stalled";

    // The last second: A at the restored -6 dB, nothing of B.
    const auto expected = 0.5f * std::pow(10.0f, -6.0f / 20.0f);
    const auto end = sources.recordedFrames();
    EXPECT_TRUE(sources.lastFramesHold(JackServer::sampleRate, expected, expected))
        << "got " << sources.recordedSample(0, end - 1) << ", expected " << expected;

    stopsJalv.now();
    EXPECT_EQ(jalv.exitCode, 0) << jalv.output;
    EXPECT_FALSE(jalv.output.contains("Failed to load state")) << jalv.output;
}
} // namespace

// The standalone program as a JACK client, as a user runs it: a private JACK
// server (jackd's dummy back end), the program on a private X server with the
// connect options, and the test's own client playing a known value into each
// of A's and B's channels while it records Cambrel's output.

#include "CambrelAudioProcessor.h"
#include "StandaloneProgram.h"
#include "support/TestEnvironment.h"
#include "support/jack/JackServer.h"
#include "support/jack/SourcesClient.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <jack/jack.h>
#include <set>
#include <string>
#include <sys/wait.h>

namespace
{
using cambrel::test::clickSwitch;
using cambrel::test::closeAndWaitForExit;
using cambrel::test::JackServer;
using cambrel::test::nearlyEqual;
using cambrel::test::noJackServerEnvironment;
using cambrel::test::ProgramWindow;
using cambrel::test::showsB;
using cambrel::test::SourcesClient;
using cambrel::test::StandaloneProgram;
using cambrel::test::waitFor;

// What the sources play: A left and right, B left and right. Each differs
// from the others, so a channel of the wrong source shows.
constexpr std::array<float, 4> sourceValues{0.25f, -0.125f, 0.5f, 0.375f};
constexpr float levelDb = -6.0f;
constexpr size_t steadyFrames = JackServer::sampleRate / 2;
// The switch's ramp: 50 ms.
constexpr double rampFrames = 0.05 * JackServer::sampleRate;

float levelGain()
{
    return static_cast<float>(std::pow(10.0, static_cast<double>(levelDb) / 20.0));
}

std::vector<std::string> allArguments(std::initializer_list<const char*> texts)
{
    return {texts.begin(), texts.end()};
}

/** A value the settings file keeps; empty when there is none. */
juce::String savedValue(const juce::File& home, const juce::String& name)
{
    const auto settings = juce::XmlDocument::parse(home.getChildFile(".config/Cambrel.settings"));
    if (settings == nullptr)
        return {};
    for (const auto* value : settings->getChildWithTagNameIterator("VALUE"))
        if (value->getStringAttribute("name") == name)
            return value->getStringAttribute("val");
    return {};
}

/** "ab" in the plug-in state that the settings file keeps. */
std::optional<float> savedSwitch(const juce::File& home)
{
    juce::MemoryBlock state;
    if (!state.fromBase64Encoding(savedValue(home, "filterState")))
        return std::nullopt;
    const auto document = juce::XmlDocument::parse(state.toString());
    if (document == nullptr)
        return std::nullopt;
    for (const auto* param : document->getChildWithTagNameIterator("param"))
        if (param->getStringAttribute("uid") == "ab")
            return param->getStringAttribute("val").getFloatValue();
    return std::nullopt;
}

/** A settings file as a user leaves it: the level turned down, and the input muted for ALSA. */
void writeSettings(const juce::File& home)
{
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    dynamic_cast<tarvo::TarvoProcessor&>(*processor)
        .getParameter(juce::String("level"))
        ->setUserValue(levelDb);
    juce::MemoryBlock state;
    processor->getStateInformation(state);

    juce::XmlElement settings("PROPERTIES");
    auto* filterState = settings.createNewChildElement("VALUE");
    filterState->setAttribute("name", "filterState");
    filterState->setAttribute("val", state.toBase64Encoding());
    auto* mute = settings.createNewChildElement("VALUE");
    mute->setAttribute("name", "shouldMuteInput");
    mute->setAttribute("val", "1");
    ASSERT_TRUE(settings.writeTo(home.getChildFile(".config/Cambrel.settings")));
}

/** The full names of a client's ports on the server. */
std::set<std::string> portsOf(jack_client_t* client, const char* owner)
{
    std::set<std::string> names;
    const auto pattern = std::string("^") + owner + ":";
    if (const char** ports = jack_get_ports(client, pattern.c_str(), nullptr, 0))
    {
        for (auto** port = ports; *port != nullptr; ++port)
            names.insert(*port);
        jack_free(ports);
    }
    return names;
}

/** What is wrong with a switch from one source to the other recorded in frames [from, end) of both channels:
    the first source alone, a ramp of rampFrames that moves every frame towards the second, then the second
    alone. Empty when nothing is. */
std::string switchFault(const SourcesClient& sources, size_t from, size_t end,
                        const std::array<float, 2>& before, const std::array<float, 2>& after)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        const std::string side = channel == 0 ? "left: " : "right: ";
        auto frame = from;
        while (frame < end && nearlyEqual(sources.recordedSample(channel, frame), before[channel]))
            ++frame;
        const auto rampStart = frame;
        auto previous = before[channel];
        const auto rising = after[channel] > before[channel];
        while (frame < end && !nearlyEqual(sources.recordedSample(channel, frame), after[channel]))
        {
            const auto value = sources.recordedSample(channel, frame);
            if (rising ? value <= previous : value >= previous)
                return side + "frame " + std::to_string(frame - rampStart) +
                       " of the ramp: " + std::to_string(value) + " after " + std::to_string(previous);
            previous = value;
            ++frame;
        }
        const auto rampLength = static_cast<double>(frame - rampStart);
        if (std::abs(rampLength - rampFrames) > 2.0)
            return side + "a ramp of " + std::to_string(rampLength) + " frames";
        for (; frame < end; ++frame)
            if (!nearlyEqual(sources.recordedSample(channel, frame), after[channel]))
                return side + "frame " + std::to_string(frame) +
                       " after the ramp: " + std::to_string(sources.recordedSample(channel, frame));
    }
    return {};
}

class StandaloneJack : public cambrel::test::StandaloneProgramTest
{
};

TEST_F(StandaloneJack, PlaysAAtTheLevelSetThenAfterTheSwitchRampsOver50msToBAlone)
{
    JackServer server;
    ASSERT_TRUE(server.isRunning()) << server.error();
    SourcesClient sources(server.name(), sourceValues, 60 * JackServer::sampleRate);
    ASSERT_TRUE(sources.isRunning()) << sources.error();
    writeSettings(home);

    const auto port = [](const char* name) { return SourcesClient::portName(name); };
    const auto a = port("a_left") + "," + port("a_right");
    const auto b = port("b_left") + "," + port("b_right");
    const auto out = port("rec_left") + "," + port("rec_right");
    StandaloneProgram program(home, logFile("run"),
                              {"--connect-a", a, "--connect-b", b, "--connect-out", out},
                              server.clientEnvironment());
    ASSERT_TRUE(program.isStarted());
    ProgramWindow window;
    ASSERT_TRUE(window.find("Cambrel")) << program.output();

    const auto g = levelGain();
    const std::array<float, 2> aOut{sourceValues[0] * g, sourceValues[1] * g};
    const std::array<float, 2> bOut{sourceValues[2] * g, sourceValues[3] * g};
    // Unmuted at once on JACK, at the saved level, A alone.
    ASSERT_TRUE(waitFor([&] { return sources.lastFramesHold(steadyFrames, aOut[0], aOut[1]); }))
        << program.output() << "last: " << sources.recordedSample(0, sources.recordedFrames() - 1);

    // From the click on: A alone, a ramp that moves every frame towards B, then B alone, in both channels. A
    // switch recorded while the server reported a missed cycle is heard again the other way: a late client
    // makes JACK repeat or drop a period, which is the machine's doing, not the plug-in's.
    bool showingB = false;
    std::string fault;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto xruns = sources.xruns();
        const auto beforeClick = sources.recordedFrames();
        ASSERT_TRUE(clickSwitch(window));
        showingB = !showingB;
        ASSERT_TRUE(waitFor([&] { return showsB(window) == showingB; }));
        const auto& target = showingB ? bOut : aOut;
        ASSERT_TRUE(waitFor([&] { return sources.lastFramesHold(steadyFrames, target[0], target[1]); }))
            << program.output();
        fault = switchFault(sources, beforeClick, sources.recordedFrames(), showingB ? aOut : bOut, target);
        if (fault.empty() || sources.xruns() == xruns)
            break;
        std::cout << "missed cycles while the switch was recorded (" << fault << "): once more\n";
    }
    EXPECT_EQ(fault, "");

    const auto status = closeAndWaitForExit(window, program);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << program.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << program.output();
}

TEST_F(StandaloneJack, ShowsTheLoudnessOfTwoPlayersInItsWindow)
{
    JackServer server;
    ASSERT_TRUE(server.isRunning()) << server.error();
    // A at -20 dBFS, B 3 dB louder, as two players might be.
    SourcesClient players(server.name(), {0.1f, 0.1f, 0.141f, 0.141f}, 60 * JackServer::sampleRate,
                          {440.0, 440.0, 660.0, 660.0});
    ASSERT_TRUE(players.isRunning());
    const auto port = [](const char* name) { return SourcesClient::portName(name); };
    StandaloneProgram program(home, logFile("run"),
                              {"--connect-a", port("a_left") + "," + port("a_right"), "--connect-b",
                               port("b_left") + "," + port("b_right"), "--connect-out",
                               port("rec_left") + "," + port("rec_right")},
                              server.clientEnvironment());
    ASSERT_TRUE(program.isStarted());
    ProgramWindow window;
    ASSERT_TRUE(window.find("Cambrel")) << program.output();
    // The readout shows the short-term loudness once 3 s have been measured.
    const auto started = players.recordedFrames();
    ASSERT_TRUE(waitFor([&] { return players.recordedFrames() > started + 4 * JackServer::sampleRate; }));
    ASSERT_TRUE(window.clickInEditor(150, 114)); // B
    ASSERT_TRUE(waitFor([&] { return showsB(window); }));
    const auto switched = players.recordedFrames();
    ASSERT_TRUE(waitFor([&] { return players.recordedFrames() > switched + JackServer::sampleRate; }));

    juce::File picture(CAMBREL_STANDALONE_JACK_PICTURE);
    picture.deleteFile();
    {
        juce::FileOutputStream stream(picture);
        ASSERT_TRUE(stream.openedOk());
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(window.capture(), stream));
    }
    EXPECT_TRUE(closeAndWaitForExit(window, program).has_value());
}

TEST_F(StandaloneJack, OffersItsOwnNamedPortsConnectedToNothingAndNamesAnUnknownPort)
{
    JackServer server;
    ASSERT_TRUE(server.isRunning()) << server.error();
    SourcesClient sources(server.name(), sourceValues, 1);
    ASSERT_TRUE(sources.isRunning()) << sources.error();

    StandaloneProgram program(home, logFile("run"), allArguments({"--connect-b", "nowhere:out_1"}),
                              server.clientEnvironment());
    ASSERT_TRUE(program.isStarted());
    ProgramWindow window;
    ASSERT_TRUE(window.find("Cambrel")) << program.output();
    EXPECT_TRUE(waitFor([&] { return program.output().contains("JACK client \"Cambrel\", 48000 Hz"); }))
        << program.output();
    EXPECT_TRUE(program.output().contains("No JACK port is called \"nowhere:out_1\"")) << program.output();

    const std::set<std::string> expected{"Cambrel:A L", "Cambrel:A R",   "Cambrel:B L",
                                         "Cambrel:B R", "Cambrel:out L", "Cambrel:out R"};
    EXPECT_EQ(portsOf(sources.handle(), "Cambrel"), expected);
    for (const auto& name : expected)
    {
        auto* ourPort = jack_port_by_name(sources.handle(), name.c_str());
        ASSERT_NE(ourPort, nullptr) << name;
        EXPECT_EQ(jack_port_connected(ourPort), 0) << name;
    }

    const auto status = closeAndWaitForExit(window, program);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << program.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << program.output();
    EXPECT_TRUE(portsOf(sources.handle(), "Cambrel").empty()) << "the client outlived the program";
    // The mute that ALSA starts with is what it was.
    EXPECT_NE(savedValue(home, "shouldMuteInput"), "0");
}

TEST_F(StandaloneJack, SaysWhenTheServerGoesAwayKeepsItsSettingsAndQuitsCleanly)
{
    auto server = std::make_unique<JackServer>();
    ASSERT_TRUE(server->isRunning()) << server->error();
    writeSettings(home);

    StandaloneProgram program(home, logFile("run"), {}, server->clientEnvironment());
    ASSERT_TRUE(program.isStarted());
    ProgramWindow window;
    ASSERT_TRUE(window.find("Cambrel")) << program.output();
    ASSERT_TRUE(waitFor([&] { return program.output().contains("JACK client \"Cambrel\""); }))
        << program.output();

    server->stop();
    EXPECT_TRUE(waitFor([&] { return program.output().contains("The JACK server has stopped"); }))
        << program.output();

    // Still a working window: the user's choice is kept.
    ASSERT_TRUE(clickSwitch(window));
    ASSERT_TRUE(waitFor([&] { return showsB(window); }));
    const auto status = closeAndWaitForExit(window, program);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << program.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << program.output();
    EXPECT_EQ(savedSwitch(home), 1.0f);
    EXPECT_EQ(savedValue(home, "shouldMuteInput"), "1");
}

TEST_F(StandaloneJack, WithoutAServerPlaysAsBeforeMutedAndSaysNothingWasConnected)
{
    writeSettings(home);
    StandaloneProgram program(home, logFile("run"), allArguments({"--connect-a", "sources:a_left"}),
                              noJackServerEnvironment());
    ASSERT_TRUE(program.isStarted());
    ProgramWindow window;
    ASSERT_TRUE(window.find("Cambrel")) << program.output();
    EXPECT_TRUE(
        waitFor([&] { return program.output().contains("nothing is connected: no JACK server is running"); }))
        << program.output();
    EXPECT_FALSE(program.output().contains("JACK client")) << program.output();
    // With a sound card ALSA opens muted, as it always did; without one no device opens.
    EXPECT_TRUE(waitFor(
        [&]
        {
            const auto text = program.output();
            return text.contains("input muted") || text.contains("No audio device is open");
        }))
        << program.output();

    const auto status = closeAndWaitForExit(window, program);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << program.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << program.output();
    EXPECT_EQ(savedValue(home, "shouldMuteInput"), "1");
}

TEST(StandaloneJackHelp, ListsTheOptionsAndQuitsWithoutAWindow)
{
    const auto folder = juce::File(tarvo::test::temporaryHome().string()).getChildFile("standalone-help");
    folder.getChildFile("home/.config").createDirectory();
    StandaloneProgram program(folder.getChildFile("home"), folder.getChildFile("help.log"),
                              allArguments({"--help"}), noJackServerEnvironment());
    ASSERT_TRUE(program.isStarted());
    const auto status = program.waitForExit();
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << program.output();
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    for (const auto* option :
         {"--connect-a PORT[,PORT]", "--connect-b PORT[,PORT]", "--connect-out PORT[,PORT]"})
        EXPECT_TRUE(program.output().contains(option)) << program.output();
    EXPECT_FALSE(folder.getChildFile("home/.config/Cambrel.settings").exists());
}
} // namespace

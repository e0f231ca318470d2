// Cambrel.clap in Debian's Qtractor, a real CLAP host: its scanner lists the
// plug-in with its ports and the state extension; a headless session on
// JACK's dummy back end plays A at the level the plug-in's state sets, and a
// session it saved and reopens plays at that level again.

#include "QtractorRig.h"
#include "support/WaitFor.h"
#include "support/jack/SourcesClient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>

using cambrel::test::QtractorRig;
using cambrel::test::SourcesClient;
using tarvo::test::waitFor;

namespace
{
struct ScanCase
{
    const char* what;
    const char* file;
    bool listed;
};

class QtractorScan : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(QtractorScan, ListsCambrelWithItsMainPortsParametersAndStateAndNothingForAnotherFile)
{
    const juce::String line = juce::String("CLAP:") + GetParam().file;
    const auto run =
        tarvo::test::runProgram({"sh", "-c", "printf '%s\\n' \"$0\" | \"$1\"", line, QTRACTOR_SCANNER}, 30);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    juce::StringArray listed;
    for (const auto& entry : juce::StringArray::fromLines(run.output))
        if (entry.startsWith("CLAP|"))
            listed.add(entry);
    if (!GetParam().listed)
    {
        EXPECT_TRUE(listed.isEmpty()) << run.output;
        return;
    }
    ASSERT_EQ(listed.size(), 1) << run.output;
    const auto fields = juce::StringArray::fromTokens(listed[0], "|", "");
    ASSERT_GE(fields.size(), 8) << listed[0];
    EXPECT_EQ(fields[1], "Cambrel");
    EXPECT_EQ(fields[2], "2:2"); // main audio inputs : outputs; the side-chain is not main
    EXPECT_EQ(fields[3], "0:0"); // no notes
    EXPECT_EQ(fields[4], "5:0"); // parameters
    EXPECT_TRUE(juce::StringArray::fromTokens(fields[5], ",", "").contains("EXT")) << fields[5];
    EXPECT_EQ(fields[6], GetParam().file);
    EXPECT_EQ(fields[7], "0");
}

INSTANTIATE_TEST_SUITE_P(Files, QtractorScan,
                         ::testing::Values(ScanCase{"clap", CAMBREL_CLAP_PATH, true},
                                           ScanCase{"vst2", CAMBREL_VST2_PATH, false}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

/** What a Qtractor session holds for Cambrel's state: a state document at -6 dB, with a mark our own writer
 * never writes, so a state that Qtractor saved is told apart from this one. */
juce::MemoryBlock markedStateAtMinusSixDecibels()
{
    const juce::String document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<state program=\"0\" mark=\"written-by-the-test\">"
                                  "<param uid=\"level\" val=\"-6\"/></state>";
    return {document.toRawUTF8(), document.getNumBytesAsUTF8()};
}

/** A session with one audio track that plays tone.wav on the Master buses through Cambrel. */
juce::String sessionText(const juce::File& folder, const juce::MemoryBlock& state, int lengthFrames)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE qtractorSession>\n"
           "<session version=\"0.9.31\" name=\"cambrel\">\n"
           " <properties><directory>" +
           folder.getFullPathName() +
           "</directory><sample-rate>48000</sample-rate></properties>\n"
           " <tracks>\n"
           "  <track type=\"audio\" name=\"A\">\n"
           "   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>\n"
           "   <state><monitor>1</monitor></state>\n"
           "   <clips><clip "
           "name=\"tone\"><properties><name>tone</name><start>0</start><offset>0</offset><length>" +
           juce::String(lengthFrames) +
           "</length><gain>1</gain></properties>"
           "<audio-clip><filename>tone.wav</filename></audio-clip></clip></clips>\n"
           "   <plugins><plugin type=\"CLAP\"><filename>" CAMBREL_CLAP_PATH "</filename><index>0</index>"
           "<activated>1</activated><configs><config key=\"state\">" +
           cambrel::test::qtractorStateConfig(state) +
           "</config></configs></plugin></plugins>\n"
           "  </track>\n"
           " </tracks>\n"
           "</session>\n";
}

constexpr float toneAmplitude = 0.25f;
/** What is recorded once the roll is asked for: the 3 s clip and a margin. */
constexpr size_t rollFrames = 4 * 48000;
constexpr std::array<const char*, 2> masterOutputs{"Qtractor:Master/out_1", "Qtractor:Master/out_2"};

/** A stereo sine of 1 kHz at 48 kHz, whose samples reach its peak. */
void writeTone(const juce::File& file, int frames)
{
    juce::AudioBuffer<float> tone(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            tone.setSample(c, i,
                           toneAmplitude *
                               static_cast<float>(std::sin(juce::MathConstants<double>::twoPi * i / 48.0)));
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), 48000.0, 2, 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer(tone, 0, frames);
}

class QtractorSession : public ::testing::Test
{
protected:
    juce::TemporaryFile folderFile;
    juce::File folder = folderFile.getFile();
    std::unique_ptr<QtractorRig> rig;

    void SetUp() override
    {
        ASSERT_TRUE(folder.createDirectory());
        rig = std::make_unique<QtractorRig>(folder);
        ASSERT_TRUE(rig->startJack()) << rig->jackError();
    }

    void TearDown() override
    {
        rig.reset();
        folder.deleteRecursively();
    }

    /** Rolls the transport from the start while the test's own JACK client records the Master bus; the peak
     * against the tone's. */
    float rollAndRecord()
    {
        rig->jack({"jack_transport"}, "locate 0");
        SourcesClient recorder(rig->server().toStdString(), {}, 60 * 48000);
        if (!recorder.isRunning())
        {
            ADD_FAILURE() << "the recorder did not start on " << rig->server() << ": " << recorder.error();
            return -1000.0f;
        }
        // Connected before the roll is asked for, so the roll is recorded however slowly the machine runs;
        // the recording's length is counted in the server's frames, not in time.
        for (size_t c = 0; c < masterOutputs.size(); ++c)
        {
            const auto input = SourcesClient::portName(SourcesClient::inputNames[c]);
            if (!recorder.connect(masterOutputs[c], input))
            {
                ADD_FAILURE() << "cannot connect " << masterOutputs[c]
                              << "\nQtractor: " << rig->qtractorOutput();
                return -1000.0f;
            }
        }
        rig->jack({"jack_transport"}, "play");
        const auto rollStarted = recorder.recordedFrames();
        const bool recorded = waitFor([&] { return recorder.recordedFrames() >= rollStarted + rollFrames; },
                                      std::chrono::seconds(60));
        rig->jack({"jack_transport"}, "stop");
        EXPECT_TRUE(recorded) << "the server's clock stalled at frame " << recorder.recordedFrames();

        float peak = 0.0f;
        for (size_t frame = 0; frame < recorder.recordedFrames(); ++frame)
            for (int c = 0; c < 2; ++c)
                peak = std::max(peak, std::abs(recorder.recordedSample(c, frame)));
        const auto level = juce::Decibels::gainToDecibels(peak / toneAmplitude, -1000.0f);
        if (level < -100.0f)
            std::cout << "nothing heard in " << recorder.recordedFrames()
                      << " frames\nQtractor: " << rig->qtractorOutput() << "\n";
        return level;
    }

    /** Opens the session, rolls the transport from the start and records the Master bus; the peak against the
     * tone's. */
    float playAndRecord(const juce::File& session)
    {
        EXPECT_TRUE(rig->startQtractor(session));
        if (!rig->waitForPort("Qtractor:Master/out_2", 30))
        {
            ADD_FAILURE() << rig->qtractorOutput();
            return -1000.0f;
        }
        // Qtractor plays nothing in the first seconds of the server's clock.
        EXPECT_TRUE(rig->waitForServerTime(4.0, 30));
        // Now and then a roll asked for just after Qtractor connected is not heard: it gets a second one.
        float peak = -1000.0f;
        for (int attempt = 0; attempt < 2 && peak < -100.0f; ++attempt)
            peak = rollAndRecord();
        EXPECT_TRUE(rig->qtractor().isRunning()) << rig->qtractorOutput();
        return peak;
    }
};

TEST_F(QtractorSession, PlaysAAtTheLevelOfTheStateAndASavedSessionRestoresIt)
{
    constexpr int clipFrames = 3 * 48000;
    writeTone(folder.getChildFile("tone.wav"), clipFrames);
    const auto session = folder.getChildFile("cambrel.qtr");
    ASSERT_TRUE(session.replaceWithText(sessionText(folder, markedStateAtMinusSixDecibels(), clipFrames)));

    EXPECT_NEAR(playAndRecord(session), -6.0f, 0.05f);
    ASSERT_TRUE(rig->saveAndQuit(session)) << rig->qtractorOutput();

    // The session now holds the state Cambrel wrote when Qtractor saved it.
    const auto saved = juce::parseXML(session);
    ASSERT_NE(saved, nullptr);
    const auto* plugin =
        saved->getChildByName("tracks")->getChildByName("track")->getChildByName("plugins")->getChildByName(
            "plugin");
    ASSERT_NE(plugin, nullptr);
    const auto* config = plugin->getChildByName("configs")->getChildByName("config");
    ASSERT_NE(config, nullptr);
    const auto state = cambrel::test::stateFromQtractorConfig(config->getAllSubText());
    const auto document = juce::parseXML(state.toString());
    ASSERT_NE(document, nullptr) << state.toString();
    EXPECT_FALSE(document->hasAttribute("mark"));
    auto* level = document->getChildByAttribute("uid", "level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getDoubleAttribute("val"), -6.0);

    EXPECT_NEAR(playAndRecord(session), -6.0f, 0.05f);
    ASSERT_TRUE(rig->saveAndQuit(session)) << rig->qtractorOutput();
    EXPECT_FALSE(rig->qtractorOutput().contains("CLAP plugin not found")) << rig->qtractorOutput();
}
} // namespace

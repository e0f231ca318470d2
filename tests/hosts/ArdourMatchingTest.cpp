// Loudness matching in Ardour's headless session, in real time: Cambrel's
// VST3 on the track of a quiet pink noise (A) with a louder white noise (B)
// on its side-chain, which a listener hears about 10 LU louder. Ardour records the
// plug-in's output on a third track while A plays, then B with matching on,
// then B with matching off; the reference library measures the recording.

#include "ArdourSession.h"
#include "support/TestEnvironment.h"

#include <ebur128.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <map>

namespace
{
using tarvo::test::ArdourSession;

// Runs in real time on the dummy back end. After one sample of roll the start is marked, A plays
// for 6 s, then A / B switches to B with Match on for 6 s, and then Match is turned off for 4 s.
// Each MARK prints the transport sample at that switch. The Out track records the A track's
// output, which is Cambrel's output. A half-second pause separates stopping from saving.
const char* const matchingScript = R"lua(
local s = create_session($FOLDER, "matching", 48000)
assert(s, "no session")
local cambrel = find("Cambrel", ARDOUR.PluginType.VST3)
assert(cambrel, "Cambrel is not listed")

local a = noiseTrack(s, "A", -28, 2) -- pink
local b = noiseTrack(s, "B", -20, 0) -- uniform white

local proc = ARDOUR.LuaAPI.new_plugin(s, cambrel.unique_id, cambrel.type, "")
assert(not proc:isnil(), "not instantiated")
assert(a:add_processor_by_index(proc, 1, nil, true) == 0, "not added")
assert(a:add_sidechain(proc), "no side-chain")
local sidechain = proc:to_insert():sidechain_input()
b:output():disconnect_all(nil)
for i = 0, 1 do
  assert(sidechain:connect(sidechain:audio(i), b:output():audio(i):name(), nil) == 0, "not connected")
end

-- The plug-in's output, recorded.
local out = s:new_audio_track(2, 2, nil, 1, "Out", ARDOUR.PresentationInfo.max_order,
                              ARDOUR.TrackMode.Normal, true):front()
out:input():disconnect_all(nil)
for i = 0, 1 do
  assert(out:input():connect(out:input():audio(i), a:output():audio(i):name(), nil) == 0, "not recorded")
end
out:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)

set(proc, "Match", 1.0)
s:maybe_enable_record(false)
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
advance(s, 1)
print(string.format("MARK start %d", s:transport_sample()))
advance(s, 6 * 48000)
set(proc, "A / B", 1.0)
print(string.format("MARK b_matched %d", s:transport_sample()))
advance(s, 6 * 48000)
set(proc, "Match", 0.0)
print(string.format("MARK b_unmatched %d", s:transport_sample()))
advance(s, 4 * 48000)
print(string.format("MARK end %d", s:transport_sample()))
print(string.format("RECORDING %s", tostring(s:actively_recording())))
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
assert(s:save_state("", false, false, false, false, false) == 0, "not saved")
close_session()
print("DONE")
)lua";

// Collects each "MARK name sample" line into a map from name to sample. A line that does not split
// into exactly three tokens is skipped, and a name printed twice keeps its last sample.
std::map<juce::String, int64_t> marksOf(const juce::String& output)
{
    std::map<juce::String, int64_t> marks;
    for (const auto& line : juce::StringArray::fromLines(output))
        if (line.startsWith("MARK "))
        {
            const auto tokens = juce::StringArray::fromTokens(line, " ", "");
            if (tokens.size() == 3)
                marks[tokens[1]] = tokens[2].getLargeIntValue();
        }
    return marks;
}

/** The recorded channels of the "Out" track (Ardour writes one mono file per channel). */
std::vector<std::vector<float>> recordedChannels(const juce::File& sessionFolder)
{
    // Searches the session folder recursively. Sorting the paths by name fixes which mono file
    // becomes channel 0 and which becomes channel 1.
    auto files = sessionFolder.findChildFiles(juce::File::findFiles, true, "*Out-*.wav");
    files.sort();
    std::vector<std::vector<float>> channels;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& file : files)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
        // A file that cannot be read or holds no samples adds no channel, so the test's channel
        // count counts only usable recordings.
        if (reader == nullptr || reader->lengthInSamples <= 0)
            continue;
        juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels),
                                        static_cast<int>(reader->lengthInSamples));
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        // Each file's channels are appended in turn, so two mono files give two channels.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            channels.emplace_back(buffer.getReadPointer(c),
                                  buffer.getReadPointer(c) + buffer.getNumSamples());
    }
    return channels;
}

/** Integrated loudness of the stereo recording between two sample positions, by libebur128. */
double loudnessBetween(const std::vector<std::vector<float>>& channels, int64_t from, int64_t to)
{
    // Measures integrated loudness (EBU R 128 mode I) of two channels at the session's 48 kHz.
    auto* state = ebur128_init(2, 48000, EBUR128_MODE_I);
    std::vector<float> frames;
    // The window is clipped to zero and to the left channel's length, so a mark past the recording
    // shortens the window. Samples are interleaved left then right, as ebur128_add_frames_float
    // expects.
    for (auto i = std::max<int64_t>(from, 0);
         i < std::min<int64_t>(to, static_cast<int64_t>(channels[0].size())); ++i)
    {
        frames.push_back(channels[0][static_cast<size_t>(i)]);
        frames.push_back(channels[1][static_cast<size_t>(i)]);
    }
    // The frame count is half the number of interleaved values.
    ebur128_add_frames_float(state, frames.data(), frames.size() / 2);
    // Stays at minus infinity if the library writes no value.
    double loudness = -HUGE_VAL;
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

TEST(ArdourMatching, BPlaysAtTheLoudnessOfAWithMatchingOnAndAtItsOwnWithMatchingOff)
{
    const auto folder = juce::File(tarvo::test::temporaryHome().string()).getChildFile("ardour-matching");
    const ArdourSession ardour(folder, ArdourSession::Plugins{{}, {}, juce::File(CAMBREL_VST3_BUNDLE)});
    ASSERT_EQ(ardour.vst3Scan().exitCode, 0) << ardour.vst3Scan().output;
    const auto session = ardour.sessionsFolder().getChildFile("matching");
    // The script plays about 16 s of transport in real time, on top of session set-up, so the
    // time-out is 300 s instead of the default 180.
    const auto run = ardour.runLua((tarvo::test::ardourLuaHelpers() + matchingScript)
                                       .replace("$FOLDER", "[[" + session.getFullPathName() + "]]"),
                                   300);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(run.output.contains("DONE")) << run.output;

    auto marks = marksOf(run.output);
    // All four marks must be present, or the windows below cannot be placed.
    ASSERT_EQ(marks.size(), 4u) << run.output;
    const auto channels = recordedChannels(session);
    // Anything but two channels fails and lists every file under the session, showing what Ardour
    // did record.
    if (channels.size() != 2u)
    {
        juce::String files;
        for (const auto& file : session.findChildFiles(juce::File::findFiles, true))
            files << file.getRelativePathFrom(session) << "\n";
        FAIL() << "no stereo recording under " << session.getFullPathName() << ":\n" << files << run.output;
    }
    // The recording starts where the transport started.
    const auto origin = marks["start"];
    // Turns a mark's transport sample into an offset in the recording. operator[] would insert a
    // missing name as zero, but all four names were checked above.
    const auto at = [&](const char* mark) { return marks[mark] - origin; };
    // At 48 kHz, 24000 samples is 0.5 s trimmed from each side of a switch.
    constexpr int64_t settle = 24000; // past the switch and its 50 ms ramp, with room for the host's timing

    // A is measured from 3 s in. With b_matched about 6 s after start (288000), the window runs
    // from 144000 to about 264000, which is 2.5 s. Likewise, matched B runs from about 312000 to
    // 552000, and B on its own from about 600000 to 744000.
    const auto loudnessA = loudnessBetween(channels, 3 * 48000, at("b_matched") - settle);
    const auto matchedB = loudnessBetween(channels, at("b_matched") + settle, at("b_unmatched") - settle);
    const auto ownB = loudnessBetween(channels, at("b_unmatched") + settle, at("end") - settle);
    // Only if B on its own is more than 3 LU away from A does the 0.2 LU match below show that
    // matching changed B's level.
    ASSERT_GT(std::abs(ownB - loudnessA), 3.0) << "the noises must differ for the test to mean anything";
    EXPECT_NEAR(matchedB, loudnessA, 0.2) << "B own " << ownB;
}
} // namespace

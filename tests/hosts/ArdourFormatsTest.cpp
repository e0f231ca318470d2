// The LV2 and VST3 bundles in Ardour itself, as a user sets them up: Cambrel
// on the track that carries A, the track that carries B routed to its
// side-chain input. Ardour lists and instantiates each, plays it, saves the
// project and reopens it; what the reopened project plays shows the values
// the plug-in restored. Ardour's VST3 scanner reads the bundle's identity and
// its side-chain bus.
//
// The tracks' sound comes from Ardour's own noise generator (uniform white
// noise, whose peak is its level): A at -18 dBFS, B at -24 dBFS. Cambrel's
// output peak is therefore the chosen signal's peak plus "level", in dB.

#include "ArdourSession.h"
#include "support/TestEnvironment.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace
{
using tarvo::test::ArdourSession;

constexpr float aPeak = -18.0f;
constexpr float bPeak = -24.0f;
constexpr float savedLevel = -12.0f;

/** "level" as the host's normalised value: ((v + 100) / 106) to the 5th power. */
float normalisedLevel(float decibels)
{
    return std::pow((decibels + 100.0f) / 106.0f, 5.0f);
}

struct Format
{
    const char* name;
    const char* pluginType; // ARDOUR.PluginType's name
    const char* abControl;  // the name Ardour gives the parameter's control
    const char* levelControl;
    bool userUnits; // the control takes "level" in dB, not normalised
    bool hostReadsValuesBack;
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

const Format lv2{"LV2", "LV2", "property-" CAMBREL_LV2_URI ":ab", "property-" CAMBREL_LV2_URI ":level", true,
                 // Ardour 7 keeps its own copy of an LV2 plug-in's float
                 // properties: it takes from the plug-in's messages only
                 // values that are paths, so the values the plug-in restored
                 // and reports (shown by the LV2 format tests) do not reach
                 // its controls; the sound shows them.
                 false};
const Format vst3{"VST3", "VST3", "A / B", "Level", false, true};

/** What the scripts add to the shared helpers: the track's peak. */
const char* const peakHelper = R"lua(
-- The track's peak in dBFS over 0.2 s, once the 50 ms ramps are long over.
local function peak(label, session, track)
  advance(session, 9600)
  track:peak_meter():reset_max()
  advance(session, 9600)
  local meter = track:peak_meter()
  print(string.format("PEAK %s %.3f %.3f", label, meter:meter_level(0, ARDOUR.MeterType.MeterMaxPeak),
                      meter:meter_level(1, ARDOUR.MeterType.MeterMaxPeak)))
end
)lua";

/** A script with the format's names and the session's place filled in. */
juce::String script(const char* body, const Format& format, const juce::File& session)
{
    const auto level = format.userUnits ? savedLevel : normalisedLevel(savedLevel);
    return (tarvo::test::ardourLuaHelpers() + peakHelper + body)
        .replace("$FOLDER", "[[" + session.getFullPathName() + "]]")
        .replace("$TYPE", format.pluginType)
        .replace("$AB", format.abControl)
        .replace("$A_NOISE", juce::String(aPeak))
        .replace("$B_NOISE", juce::String(bPeak))
        .replace("$LEVEL_VALUE", juce::String(level, 6))
        .replace("$LEVEL", format.levelControl);
}

/** Both channels' peak printed under the label, or nothing when it is missing. */
std::optional<std::pair<float, float>> peakOf(const ArdourSession::Run& run, const juce::String& label)
{
    for (const auto& line : juce::StringArray::fromLines(run.output))
    {
        if (!line.startsWith("PEAK " + label + " "))
            continue;
        auto tokens =
            juce::StringArray::fromTokens(line.fromFirstOccurrenceOf(label + " ", false, false), " ", "");
        if (tokens.size() != 2)
            return std::nullopt;
        return std::make_pair(tokens[0].getFloatValue(), tokens[1].getFloatValue());
    }
    return std::nullopt;
}

/** A value Ardour printed after the given word, or NaN. */
float valueAfter(const ArdourSession::Run& run, const juce::String& word)
{
    for (const auto& line : juce::StringArray::fromLines(run.output))
        if (line.startsWith(word + " "))
            return line.fromFirstOccurrenceOf(" ", false, false).getFloatValue();
    return std::nanf("");
}

void expectPeak(const ArdourSession::Run& run, const juce::String& label, float expected)
{
    const auto peak = peakOf(run, label);
    ASSERT_TRUE(peak.has_value()) << label << " was not measured:\n" << run.output;
    // The noise's peak over 9600 samples reaches its level
    // to far better than 0.1 dB.
    EXPECT_NEAR(peak->first, expected, 0.1f) << label << " (left)\n" << run.output;
    EXPECT_NEAR(peak->second, expected, 0.1f) << label << " (right)\n" << run.output;
}

class ArdourFormat : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        const auto folder = juce::File(tarvo::test::temporaryHome().string()).getChildFile("ardour");
        ardour = std::make_unique<ArdourSession>(
            folder,
            ArdourSession::Plugins{{}, juce::File(CAMBREL_LV2_BUNDLE), juce::File(CAMBREL_VST3_BUNDLE)});
        ASSERT_EQ(ardour->vst3Scan().exitCode, 0) << ardour->vst3Scan().output;
        project = ardour->sessionsFolder().getChildFile("project");
    }

    std::unique_ptr<ArdourSession> ardour;
    juce::File project;
};

TEST_P(ArdourFormat, PlaysWithBOnTheSideChainAndReopensWithTheSavedValues)
{
    const auto& format = GetParam();
    const auto created = ardour->runLua(script(R"lua(
local s = create_session($FOLDER, "project", 48000)
assert(s, "no session")
local cambrel = find("Cambrel", ARDOUR.PluginType.$TYPE)
assert(cambrel, "Cambrel is not listed")
print("LISTED " .. cambrel.unique_id)

local a = noiseTrack(s, "A", $A_NOISE)
local b = noiseTrack(s, "B", $B_NOISE)

local proc = ARDOUR.LuaAPI.new_plugin(s, cambrel.unique_id, cambrel.type, "")
assert(not proc:isnil(), "not instantiated")
assert(a:add_processor_by_index(proc, 1, nil, true) == 0, "not added")
-- B's track feeds the side-chain instead of the master bus.
assert(a:add_sidechain(proc), "no side-chain")
local sidechain = proc:to_insert():sidechain_input()
b:output():disconnect_all(nil)
for i = 0, 1 do
  assert(sidechain:connect(sidechain:audio(i), b:output():audio(i):name(), nil) == 0, "not connected")
end

s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
peak("A_0dB", s, a)
set(proc, "$LEVEL", $LEVEL_VALUE)
peak("A_level", s, a)
set(proc, "$AB", 1.0)
peak("B_level", s, a)
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert(s:save_state("", false, false, false, false, false) == 0, "not saved")
close_session()
print("SAVED")
)lua",
                                               format, project));
    ASSERT_EQ(created.exitCode, 0) << created.output;
    ASSERT_TRUE(created.output.contains("SAVED")) << created.output;
    EXPECT_TRUE(created.output.contains("LISTED ")) << created.output;
    expectPeak(created, "A_0dB", aPeak);
    expectPeak(created, "A_level", aPeak + savedLevel);
    expectPeak(created, "B_level", bPeak + savedLevel);

    // Reopened, it plays B at the saved level through the saved side-chain;
    // back on A, at the saved level too.
    const auto reopened = ardour->runLua(script(R"lua(
local s = load_session($FOLDER, "project")
assert(s, "not opened")
local a = s:route_by_name("A"):to_track()
local proc = a:nth_plugin(1)
assert(not proc:isnil(), "plug-in missing")
print(string.format("AB %.4f", control(proc, "$AB"):get_value()))
print(string.format("LEVEL %.4f", control(proc, "$LEVEL"):get_value()))
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
peak("B_restored", s, a)
set(proc, "$AB", 0.0)
peak("A_restored", s, a)
close_session()
print("OPENED")
)lua",
                                                format, project));
    ASSERT_EQ(reopened.exitCode, 0) << reopened.output;
    ASSERT_TRUE(reopened.output.contains("OPENED")) << reopened.output;
    expectPeak(reopened, "B_restored", bPeak + savedLevel);
    expectPeak(reopened, "A_restored", aPeak + savedLevel);
    if (format.hostReadsValuesBack)
    {
        EXPECT_NEAR(valueAfter(reopened, "AB"), 1.0f, 1.0e-4f) << reopened.output;
        EXPECT_NEAR(valueAfter(reopened, "LEVEL"), normalisedLevel(savedLevel), 1.0e-4f) << reopened.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Bundles, ArdourFormat, ::testing::Values(lv2, vst3),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ArdourVst3Scanner, ReadsNameVendorCategoryAndTheSideChainBus)
{
    const auto folder = juce::File(tarvo::test::temporaryHome().string()).getChildFile("ardour-vst3");
    const ArdourSession ardour(folder, ArdourSession::Plugins{{}, {}, juce::File(CAMBREL_VST3_BUNDLE)});
    ASSERT_EQ(ardour.vst3Scan().exitCode, 0) << ardour.vst3Scan().output;

    // What Ardour reads from its cache when it lists the plug-in.
    const auto cache = ardour.vst3Cache();
    ASSERT_NE(cache, nullptr) << ardour.vst3Scan().output;
    const auto* info = cache->getChildByName("VST3Info");
    ASSERT_NE(info, nullptr) << cache->toString();
    EXPECT_EQ(info->getStringAttribute("name"), "Cambrel");
    EXPECT_EQ(info->getStringAttribute("vendor"), "Velquist");
    EXPECT_EQ(info->getStringAttribute("category"), "Fx|Tools");
    EXPECT_EQ(info->getStringAttribute("version"), "1.0.0");
    // A on the main stereo input, B on a stereo aux (side-chain) input.
    EXPECT_EQ(info->getIntAttribute("n_inputs"), 2);
    EXPECT_EQ(info->getIntAttribute("n_aux_inputs"), 2);
    EXPECT_EQ(info->getIntAttribute("n_outputs"), 2);
    EXPECT_EQ(info->getIntAttribute("n_aux_outputs"), 0);
    EXPECT_EQ(info->getIntAttribute("n_midi_inputs"), 0);
}
} // namespace

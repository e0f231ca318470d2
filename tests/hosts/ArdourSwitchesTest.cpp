// Two-state parameters as Ardour sees them, and projects saved before they
// were declared as such.
//
// The projects in projects/ were saved by Ardour 7 with the plug-in as it
// was before: an "A" track playing Ardour's noise generator at -18 dBFS into
// Cambrel, nothing on B's side-chain, and "ab" on B and automated B (0 s),
// A (1 s), B (2 s) with Ardour's linear interpolation, as Ardour wrote it for
// a continuous parameter. Reopened now they must play as they did: B (here
// silence) while the automated value is above one half, A below.

#include "ArdourSession.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using tarvo::test::ArdourSession;

struct Format
{
    const char* name;
    const char* pluginType;
    const char* abControl;
    const char* project; // the folder in projects/
    bool drawnAsSwitch;  // Ardour's descriptor says toggled
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

// Ardour draws an LV2 parameter as a switch only when its values are of
// type atom:Bool, which would stop the automation of existing projects: the
// LV2 switches name their states instead.
const Format lv2{"LV2", "LV2", "property-" CAMBREL_LV2_URI ":ab", "ab-automated-lv2", false};
const Format vst3{"VST3", "VST3", "A / B", "ab-automated-vst3", true};

const char* const measuring = R"lua(
local function until_(session, samples)
  for i = 1, 3000 do
    if session:transport_sample() >= samples then return end
    ARDOUR.LuaAPI.usleep(20000)
  end
  error("the transport does not move")
end
-- The track's peak between two positions, and the automated value at the end.
local function window(label, session, track, control, from, to)
  until_(session, from)
  track:peak_meter():reset_max()
  until_(session, to)
  print(string.format("WINDOW %s %.2f %.3f", label,
                      track:peak_meter():meter_level(0, ARDOUR.MeterType.MeterMaxPeak), control:get_value()))
end
)lua";

/** A window's peak and the value that ends it, as printed; nullopt when not printed. */
std::optional<std::pair<float, float>> windowOf(const ArdourSession::Run& run, const juce::String& label)
{
    for (const auto& line : juce::StringArray::fromLines(run.output))
    {
        if (!line.startsWith("WINDOW " + label + " "))
            continue;
        const auto tokens = juce::StringArray::fromTokens(line, " ", "");
        if (tokens.size() != 4)
            return std::nullopt;
        const auto peak = tokens[2] == "-inf" ? -1000.0f : tokens[2].getFloatValue();
        return std::make_pair(peak, tokens[3].getFloatValue());
    }
    return std::nullopt;
}

class ArdourSwitches : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        const auto folder = juce::File(tarvo::test::temporaryHome().string()).getChildFile("ardour-switches");
        (void)folder.deleteRecursively();
        ardour = std::make_unique<ArdourSession>(
            folder,
            ArdourSession::Plugins{{}, juce::File(CAMBREL_LV2_BUNDLE), juce::File(CAMBREL_VST3_BUNDLE)});
        ASSERT_EQ(ardour->vst3Scan().exitCode, 0) << ardour->vst3Scan().output;
    }

    juce::String script(const juce::String& body) const
    {
        const auto& format = GetParam();
        return (tarvo::test::ardourLuaHelpers() + measuring + body)
            .replace("$FOLDER", "[[" + ardour->sessionsFolder().getFullPathName() + "]]")
            .replace("$TYPE", format.pluginType)
            .replace("$AB", format.abControl)
            .replace("$PROJECT", format.project);
    }

    std::unique_ptr<ArdourSession> ardour;
};

TEST_P(ArdourSwitches, TheSwitchIsDescribedAsTheFormatAllows)
{
    const auto run = ardour->runLua(script(R"lua(
local s = create_session($FOLDER .. "/described", "described", 48000)
assert(s, "no session")
local cambrel = find("Cambrel", ARDOUR.PluginType.$TYPE)
assert(cambrel, "Cambrel is not listed")
local a = noiseTrack(s, "A", -18)
local proc = ARDOUR.LuaAPI.new_plugin(s, cambrel.unique_id, cambrel.type, "")
assert(a:add_processor_by_index(proc, 1, nil, true) == 0, "not added")
local desc = control(proc, "$AB"):desc()
print(string.format("SWITCH %s %s %.1f %.1f", tostring(desc.toggled), tostring(desc.integer_step), desc.lower, desc.upper))
close_session()
)lua"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto expected = juce::String("SWITCH ") + (GetParam().drawnAsSwitch ? "true" : "false");
    EXPECT_TRUE(run.output.contains(expected)) << run.output;
    EXPECT_TRUE(run.output.contains(" 0.0 1.0")) << run.output;
}

TEST_P(ArdourSwitches, AProjectSavedBeforeReopensAndPlaysItsAutomationAsBefore)
{
    const auto project = ardour->sessionsFolder().getChildFile(GetParam().project);
    ASSERT_TRUE(
        juce::File(CAMBREL_ARDOUR_PROJECTS).getChildFile(GetParam().project).copyDirectoryTo(project));

    const auto run = ardour->runLua(script(R"lua(
local s = load_session($FOLDER .. "/$PROJECT", "project")
assert(s, "not opened")
local a = s:route_by_name("A"):to_track()
local proc = a:nth_plugin(1)
assert(not proc:isnil(), "plug-in missing")
local ab = control(proc, "$AB")
for e in ab:alist():events():iter() do print(string.format("EVENT %d %.3f", e.when:samples(), e.value)) end
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
-- Above one half until 0.5 s, below until 1.5 s, above after (50 ms ramps).
window("B1", s, a, ab, 2400, 19200)
window("A", s, a, ab, 31200, 64800)
window("B2", s, a, ab, 84000, 110000)
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
close_session()
print("OPENED")
)lua"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(run.output.contains("OPENED")) << run.output;
    // The automation as it was saved.
    EXPECT_TRUE(run.output.contains("EVENT 0 1.000\nEVENT 48000 0.000\nEVENT 96000 1.000")) << run.output;

    for (const auto* label : {"B1", "A", "B2"})
    {
        const auto window = windowOf(run, label);
        ASSERT_TRUE(window.has_value()) << label << "\n" << run.output;
        const bool onB = juce::String(label).startsWith("B");
        if (onB)
        {
            EXPECT_LT(window->first, -90.0f) << label << "\n" << run.output;
            EXPECT_GT(window->second, 0.5f) << label << "\n" << run.output;
        }
        else
        {
            EXPECT_NEAR(window->first, -18.0f, 0.1f) << label << "\n" << run.output;
            EXPECT_LT(window->second, 0.5f) << label << "\n" << run.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bundles, ArdourSwitches, ::testing::Values(lv2, vst3),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace

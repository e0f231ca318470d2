// Ardour keeps a VST 2 plug-in's state chunk in its session file. A project
// whose Cambrel chunk was damaged or replaced must still open, and Ardour
// must keep running.

#include "ArdourSession.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
using tarvo::test::ArdourSession;

const juce::String sessionName = "project";

/** A Lua script with $FOLDER and $NAME replaced by a session's folder and name. */
juce::String sessionScript(const char* script, const juce::File& folder)
{
    return juce::String(script)
        .replace("$FOLDER", "[[" + folder.getFullPathName() + "]]")
        .replace("$NAME", "\"" + sessionName + "\"");
}

/** One saved project with Cambrel on a track at "level" -12 dB, made once. */
class ArdourStateChunk : public ::testing::Test
{
protected:
    // Both suites below share the one project, made by whichever runs first.
    static void SetUpTestSuite()
    {
        if (ardour != nullptr)
            return;
        const auto folder = juce::File(tarvo::test::temporaryHome().string()).getChildFile("ardour");
        ardour = std::make_unique<ArdourSession>(folder, juce::File(CAMBREL_PLUGIN_PATH));
        pristine = ardour->sessionsFolder().getChildFile("pristine");
        created = ardour->runLua(sessionScript(R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session($FOLDER, $NAME, 48000)
assert(s, "no session")
local cambrel = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LXVST and p.name == "Cambrel" then cambrel = p end
end
assert(cambrel, "Cambrel is not listed")
local track = s:new_audio_track(4, 2, nil, 1, "AB", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()
local proc = ARDOUR.LuaAPI.new_plugin(s, cambrel.unique_id, cambrel.type, "")
assert(not proc:isnil(), "not instantiated")
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "not added")
ARDOUR.LuaAPI.set_processor_param(proc, 1, -12.0)
s:save_state("", false, false, false, false, false)
close_session()
print("SAVED")
)lua",
                                               pristine));
    }

    /** A copy of the saved project, with its chunk replaced when given. */
    static juce::File copyOfProject(const juce::String& name, const juce::MemoryBlock* chunk)
    {
        const auto copy = ardour->sessionsFolder().getChildFile(name);
        copy.deleteRecursively();
        EXPECT_TRUE(pristine.copyDirectoryTo(copy));
        if (chunk != nullptr)
        {
            EXPECT_TRUE(
                tarvo::test::replaceSessionChunks(copy.getChildFile(sessionName + ".ardour"), *chunk));
        }
        return copy;
    }

    /** Opens the project, prints the plug-in's "level" and closes it again. */
    static ArdourSession::Run open(const juce::File& project)
    {
        return ardour->runLua(sessionScript(R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session($FOLDER, $NAME)
assert(s, "not opened")
for t in s:get_tracks():iter() do
  local proc = t:nth_plugin(0)
  assert(not proc:isnil(), "plug-in missing")
  print(string.format("LEVEL %.3f", ARDOUR.LuaAPI.get_processor_param(proc, 1)))
end
close_session()
print("OPENED")
)lua",
                                            project));
    }

    static inline std::unique_ptr<ArdourSession> ardour;
    static inline juce::File pristine;
    static inline ArdourSession::Run created;
};

TEST_F(ArdourStateChunk, ProjectSavedWithCambrelOpensWithItsLevel)
{
    ASSERT_EQ(ardour->scan().exitCode, 0) << ardour->scan().output;
    ASSERT_EQ(created.exitCode, 0) << ardour->scan().output << created.output;
    ASSERT_TRUE(created.output.contains("SAVED")) << created.output;

    const auto opened = open(copyOfProject("unchanged", nullptr));
    EXPECT_EQ(opened.exitCode, 0) << opened.output;
    // -12 dB on the level's skewed range, as the host reads it back.
    EXPECT_TRUE(opened.output.contains("LEVEL 0.747")) << opened.output;
    EXPECT_TRUE(opened.output.contains("OPENED")) << opened.output;
}

struct HostileChunk
{
    const char* name;
    const char* opening; // followed by many nested elements
};

void PrintTo(const HostileChunk& chunk, std::ostream* out)
{
    *out << chunk.name;
}

class ArdourHostileChunk : public ArdourStateChunk, public ::testing::WithParamInterface<HostileChunk>
{
};

TEST_P(ArdourHostileChunk, ProjectStillOpensAndArdourKeepsRunning)
{
    ASSERT_EQ(created.exitCode, 0) << created.output;
    juce::MemoryOutputStream document;
    document << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" << GetParam().opening;
    for (int i = 0; i < 200000; ++i)
        document << "<b>";
    const auto chunk = document.getMemoryBlock();

    const auto opened = open(copyOfProject(GetParam().name, &chunk));
    EXPECT_EQ(opened.exitCode, 0) << opened.output.getLastCharacters(2000);
    EXPECT_TRUE(opened.output.contains("OPENED")) << opened.output.getLastCharacters(2000);
    EXPECT_TRUE(opened.output.contains("LEVEL ")) << opened.output.getLastCharacters(2000);
}

INSTANTIATE_TEST_SUITE_P(DamagedDocuments, ArdourHostileChunk,
                         ::testing::Values(HostileChunk{"quoteOutsideValue", "<state><a x=y\""},
                                           HostileChunk{"missingEquals", "<state><a x \"y\" "},
                                           HostileChunk{"quoteInCommentInsideTag", "<state><a <!-- \" -->>"},
                                           HostileChunk{"cdataAroundTags", "<state><![CDATA[ \" ]]>"},
                                           HostileChunk{"singleQuoteOutsideValue", "<state><a x=y'"},
                                           HostileChunk{"plainNesting", "<state>"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });
} // namespace

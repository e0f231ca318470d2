// The state chunk that the host keeps with its project: what is written, what
// is restored from it, and what happens with chunks that are not ours.

#include "CambrelAudioProcessor.h"
#include "ProgramFolderFixture.h"

using namespace tarvo;
using namespace tarvo::test;

namespace
{
// The block starts empty because getStateInformation appends (see
// ChunkIsAppendedToWhatTheHostPassesIn), so the result holds only what the processor wrote.
juce::MemoryBlock chunkOf(juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation(chunk);
    return chunk;
}

void restore(juce::AudioProcessor& processor, const juce::String& text)
{
    // The size is the UTF-8 byte count with no terminating zero, so the processor has to work from
    // the given length alone, as a host's chunk would.
    processor.setStateInformation(text.toRawUTF8(), static_cast<int>(text.getNumBytesAsUTF8()));
}
} // namespace

// An empty subclass, so these tests run under their own suite name on top of ProgramFolderTest.
class StateChunkTest : public ProgramFolderTest
{
};

//==============================================================================
// Writing.

TEST_F(StateChunkTest, ChunkIsWrittenExactly)
{
    auto processor = makeProcessor();
    processor->ab->setUserValue(1.0f);
    processor->level->setUserValue(-6.25f);
    // The state tree is written as its own XML document, escaped into the valueTree attribute, so
    // its quotes, angle brackets and CR LF pairs show up as entities in the expected text.
    processor->stateTree().setProperty("width", 400, nullptr);

    // Values are written with at least one decimal ("1.0", "50.0"), mix keeps its starting 50, and
    // program 0 is current because no program has been saved.
    const char* expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "\r\n"
                           "<state valueTree=\"&lt;?xml version=&quot;1.0&quot; "
                           "encoding=&quot;UTF-8&quot;?&gt;&#13;&#10;&#13;&#10;"
                           "&lt;state width=&quot;400&quot;/&gt;&#13;&#10;\"\r\n"
                           "       program=\"0\">\r\n"
                           "  <param uid=\"ab\" val=\"1.0\"/>\r\n"
                           "  <param uid=\"level\" val=\"-6.25\"/>\r\n"
                           "  <param uid=\"mix\" val=\"50.0\"/>\r\n"
                           "</state>\r\n";

    const auto chunk = chunkOf(*processor);
    // The size check catches a trailing zero that the string comparison alone would not show.
    EXPECT_EQ(chunk.getSize(), std::strlen(expected)); // no terminating zero
    EXPECT_EQ(chunk.toString(), juce::String(expected));
}

TEST_F(StateChunkTest, ChunkIsAppendedToWhatTheHostPassesIn)
{
    auto processor = makeProcessor();
    // Four bytes already in the block must stay in front of the XML.
    juce::MemoryBlock chunk("head", 4);
    processor->getStateInformation(chunk);
    EXPECT_TRUE(chunk.toString().startsWith("head<?xml"));
}

TEST_F(StateChunkTest, StateIsCapturedAfterTheSaveHook)
{
    auto processor = makeProcessor();
    // The hook sets level to -42 before the values are read, so the chunk must hold -42; if they
    // were read first it would hold the old value.
    processor->onAboutToBeSaved = [&] { processor->level->setUserValue(-42.0f); };
    const auto chunk = chunkOf(*processor);
    EXPECT_EQ(processor->aboutToBeSavedCalls, 1);
    EXPECT_TRUE(chunk.toString().contains("<param uid=\"level\" val=\"-42.0\"/>"));
}

//==============================================================================
// Round trips.

TEST_F(StateChunkTest, RoundTripRestoresValuesTreeAndProgramAndSavesTheSameBytes)
{
    auto source = makeProcessor();
    // Saving makes program 1 current, which the chunk has to carry over to a processor that has
    // saved nothing.
    source->saveProgram("One");
    source->ab->setUserValue(1.0f);
    source->level->setUserValue(-17.3f);
    source->mix->setUserValue(80.0f);
    // Quotes, angle brackets, an ampersand and CR LF are escaped twice, once inside the tree's XML
    // and again in the attribute, and must come back unchanged.
    source->stateTree().setProperty("text", "a \"quoted\" <tag> & line\r\nbreak", nullptr);
    source->stateTree().appendChild(juce::ValueTree("child").setProperty("n", 3, nullptr), nullptr);
    const auto chunk = chunkOf(*source);

    auto target = makeProcessor();
    // A juce::ValueTree copy shares its data, so this only matches the source afterwards if the
    // restore changes the existing tree rather than swapping in a new one.
    const auto heldTree = target->stateTree(); // the tree keeps its identity for whoever holds it
    target->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));

    EXPECT_FLOAT_EQ(target->ab->getUserValue(), 1.0f);
    EXPECT_FLOAT_EQ(target->level->getUserValue(), -17.3f);
    EXPECT_FLOAT_EQ(target->mix->getUserValue(), 80.0f);
    EXPECT_EQ(target->getCurrentProgram(), 1);
    EXPECT_TRUE(heldTree.isEquivalentTo(source->stateTree()));
    EXPECT_EQ(target->restoredCalls, 1);
    // Restoring and saving again must give byte-identical output.
    EXPECT_EQ(chunkOf(*target), chunk);
}

TEST_F(StateChunkTest, PlugInRoundTripSavesTheSameBytes)
{
    // The shipped processor, not the fixture's, must round-trip its own parameters as well.
    CambrelAudioProcessor source;
    source.getParameter("ab")->setUserValue(1.0f);
    source.getParameter("level")->setUserValue(-9.5f);
    const auto chunk = chunkOf(source);

    CambrelAudioProcessor target;
    target.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    EXPECT_FLOAT_EQ(target.parameterValue("ab"), 1.0f);
    EXPECT_FLOAT_EQ(target.parameterValue("level"), -9.5f);
    EXPECT_EQ(chunkOf(target), chunk);
}

TEST_F(StateChunkTest, ProgramChunkIsTheWholeState)
{
    auto source = makeProcessor();
    source->level->setUserValue(-2.0f);
    juce::MemoryBlock whole, current;
    source->getStateInformation(whole);
    source->getCurrentProgramStateInformation(current);
    // The per-program chunk is the same bytes as the whole state, and reading it back restores
    // values the same way.
    EXPECT_EQ(current, whole);

    auto target = makeProcessor();
    target->setCurrentProgramStateInformation(current.getData(), static_cast<int>(current.getSize()));
    EXPECT_FLOAT_EQ(target->level->getUserValue(), -2.0f);
}

//==============================================================================
// Restoring.

TEST_F(StateChunkTest, RestoreTellsListenersButNotTheHost)
{
    auto processor = makeProcessor();
    HostNotifications host;
    processor->addListener(&host);
    // Restored values reach Parameter listeners (the pending update) but send no parameter changes
    // to the host, so host.changes stays empty.
    restore(*processor, "<state><param uid=\"level\" val=\"-5\"/></state>");
    processor->removeListener(&host);

    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -5.0f);
    EXPECT_TRUE(processor->level->isUpdatePending());
    EXPECT_TRUE(host.changes.isEmpty());
}

TEST_F(StateChunkTest, ChunkRestoresWhatItCanEntryByEntry)
{
    auto processor = makeProcessor();
    processor->ab->setUserValue(1.0f);
    processor->stateTree().setProperty("kept", 1, nullptr);

    // The root's name is not checked; "-3.5 dB" is read by its leading number; unknown uids,
    // "nan", elements not named "param" and params without a uid are skipped one by one, and a
    // program that was never saved is still stored.
    restore(*processor, "<anything program=\"2\">"
                        "<param uid=\"level\" val=\"-3.5 dB\"/>"
                        "<param uid=\"unknown\" val=\"7\"/>"
                        "<param uid=\"mix\" val=\"nan\"/>"
                        "<other uid=\"ab\" val=\"0\"/>"
                        "<param val=\"1\"/>"
                        "</anything>");

    EXPECT_FLOAT_EQ(processor->ab->getUserValue(), 1.0f);           // no "param" for it: kept
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -3.5f);       // the leading number
    EXPECT_FLOAT_EQ(processor->mix->getUserValue(), 50.0f);         // not a number: kept
    EXPECT_EQ(static_cast<int>(processor->stateTree()["kept"]), 1); // no "valueTree": kept
    EXPECT_EQ(processor->storedCurrentProgram(), 2);
}

TEST_F(StateChunkTest, ValuesAreSnappedAndClampedAndMissingValueReadsAsZero)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-30.0f);
    // ab's 0.7 is snapped to 1, mix's 1000 is clamped to 100, and a param with no val attribute
    // sets level to 0 instead of leaving -30.
    restore(*processor, "<state><param uid=\"ab\" val=\"0.7\"/><param uid=\"mix\" val=\"1000\"/>"
                        "<param uid=\"level\"/></state>");
    EXPECT_FLOAT_EQ(processor->ab->getUserValue(), 1.0f);
    EXPECT_FLOAT_EQ(processor->mix->getUserValue(), 100.0f);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), 0.0f);
}

TEST_F(StateChunkTest, ValueTreeThatIsNotXmlStillRestoresProgramAndValues)
{
    // Once unescaped, the first attribute is not XML and the second declares an entity that refers
    // to itself; neither may touch the tree.
    const char* unreadableTrees[] = {
        "not &lt;xml",
        "&lt;!DOCTYPE s [&lt;!ENTITY a &quot;x&amp;a;&quot;&gt;]&gt;&lt;t p=&quot;&amp;a;&quot;/&gt;",
    };
    for (const auto* tree : unreadableTrees)
    {
        auto processor = makeProcessor();
        processor->stateTree().setProperty("kept", "yes", nullptr);
        restore(*processor, juce::String("<state valueTree=\"") + tree +
                                "\" program=\"3\"><param uid=\"level\" val=\"-11\"/></state>");

        EXPECT_EQ(processor->stateTree()["kept"].toString(), "yes") << tree;
        // Exactly one property means nothing from the broken tree was merged in.
        EXPECT_EQ(processor->stateTree().getNumProperties(), 1) << tree;
        EXPECT_EQ(processor->storedCurrentProgram(), 3) << tree;
        EXPECT_FLOAT_EQ(processor->level->getUserValue(), -11.0f) << tree;
    }
}

TEST_F(StateChunkTest, ValueTreeReplacesTheWholeStateTree)
{
    auto processor = makeProcessor();
    processor->stateTree().setProperty("old", 1, nullptr);
    processor->stateTree().appendChild(juce::ValueTree("oldChild"), nullptr);
    // The inner root is named "other", yet the tree keeps its "state" type while every old
    // property and child is replaced.
    restore(*processor,
            "<state valueTree=\"&lt;other new=&quot;2&quot;&gt;&lt;newChild/&gt;&lt;/other&gt;\"/>");

    const auto& tree = processor->stateTree();
    EXPECT_EQ(tree.getType().toString(), "state");
    EXPECT_FALSE(tree.hasProperty("old"));
    EXPECT_EQ(static_cast<int>(tree["new"]), 2);
    ASSERT_EQ(tree.getNumChildren(), 1);
    EXPECT_EQ(tree.getChild(0).getType().toString(), "newChild");
}

TEST_F(StateChunkTest, ProgramOutsideTheListIsKeptButNeverShownToTheHost)
{
    auto processor = makeProcessor();
    processor->saveProgram("One");
    // With one saved program, 7, -4 and 99999999 all fall outside the list; the value is stored as
    // given, but getCurrentProgram stays in [0, getNumPrograms()) and the stored index names no
    // program.
    for (auto program : {"7", "-4", "99999999"})
    {
        restore(*processor, juce::String("<state program=\"") + program + "\"/>");
        EXPECT_GE(processor->getCurrentProgram(), 0) << program;
        EXPECT_LT(processor->getCurrentProgram(), processor->getNumPrograms()) << program;
        EXPECT_EQ(processor->getProgramName(processor->storedCurrentProgram()), "") << program;
    }
}

//==============================================================================
// Chunks that are not ours.

struct ForeignChunk
{
    // Becomes the test's name through the name generator below.
    const char* what;
    // Held as std::string so embedded zero bytes are kept.
    std::string bytes;
};

// Adds a ForeignChunk parameter to the StateChunkTest fixture.
class ForeignChunkTest : public StateChunkTest, public ::testing::WithParamInterface<ForeignChunk>
{
};

TEST_P(ForeignChunkTest, RestoresNothingButStillCountsAsAStateLoad)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-1.0f);
    processor->stateTree().setProperty("kept", 1, nullptr);
    const auto before = chunkOf(*processor);

    const auto& bytes = GetParam().bytes;
    // Copied to memory of exactly that size, so reading past its end would show under a sanitizer.
    std::vector<char> exact(bytes.begin(), bytes.end());
    processor->setStateInformation(exact.data(), static_cast<int>(exact.size()));

    // Equal chunks show that no value, tree property or program changed.
    EXPECT_EQ(chunkOf(*processor), before);
    // A load counts even when nothing could be read from it.
    EXPECT_EQ(processor->restoredCalls, 1);

    // One second later the guard armed by the failed load still holds, so switching to program 0
    // changes nothing.
    clock.advance(1.0);
    processor->setCurrentProgram(0);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -1.0f); // held off by the guard
}

// Opens depth unclosed elements under a root that names program 5; since the chunk must leave the
// state unchanged, that program must not be stored either.
std::string nested(int depth)
{
    std::string text = "<state program=\"5\">";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    StateChunkTest, ForeignChunkTest,
    ::testing::Values(ForeignChunk{"binary", std::string("\x00\x01\x02\xff\xfe", 5)},
                      ForeignChunk{"plain text", "level=6"},
                      ForeignChunk{"truncated",
                                   "<?xml version=\"1.0\"?><state program=\"4\"><param uid=\"lev"},
                      ForeignChunk{"cut inside a character", "<state program=\"4\" x=\"\xe2\x82"},
                      ForeignChunk{"nested too deeply", nested(200000)},
                      ForeignChunk{"nested too deeply in quotes", "<state a='\"'>" + nested(100000)},
                      ForeignChunk{"only a declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
                      ForeignChunk{"entity that contains itself",
                                   "<!DOCTYPE s [<!ENTITY a \"x&a;\">]><state program=\"&a;\"/>"},
                      ForeignChunk{"document type naming a file",
                                   "<!DOCTYPE s SYSTEM \"/etc/hostname\"><state program=\"4\"/>"}),
    [](const auto& paramInfo)
    {
        // gtest accepts only letters, digits and underscores in parameter names, so the spaces
        // become underscores.
        auto name = juce::String(paramInfo.param.what).replaceCharacter(' ', '_');
        return name.toStdString();
    });

TEST_F(StateChunkTest, ProcessingInstructionsAreSkipped)
{
    auto processor = makeProcessor();
    // Processing instructions before and inside the root, and loose text, are passed over without
    // stopping the read.
    restore(*processor, "<?xml version=\"1.0\"?><?style x?><state program=\"4\"><?x?>text"
                        "<param uid=\"level\" val=\"-4\"/><?y?></state>");
    EXPECT_EQ(processor->storedCurrentProgram(), 4);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -4.0f);
}

TEST_F(StateChunkTest, ValuesBeyondTheFloatRangeAreSkippedLikeInfiniteOnes)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-1.0f);
    // 1e39 and -1e39 lie beyond the float range, so both entries are skipped like infinite values
    // rather than clamped, and the following ab entry is still applied.
    restore(*processor, "<state><param uid=\"level\" val=\"1e39\"/><param uid=\"mix\" val=\"-1e39 dB\"/>"
                        "<param uid=\"ab\" val=\"1\"/></state>");
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -1.0f); // kept, not the range's end
    EXPECT_FLOAT_EQ(processor->mix->getUserValue(), 50.0f);
    EXPECT_FLOAT_EQ(processor->ab->getUserValue(), 1.0f);
}

TEST_F(StateChunkTest, BytesThatAreNotUtf8AreReplacedAndTheRestIsRead)
{
    auto processor = makeProcessor();
    // An empty string must be accepted before the malformed chunk below is tried.
    restore(*processor, {}); // nothing at all
    // The name attribute holds bytes that are not valid UTF-8; they are replaced and the later
    // param is still read.
    const std::string bytes = "<state name=\"\xc3\x28\xff\"><param uid=\"level\" val=\"-2\"/></state>";
    processor->setStateInformation(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -2.0f);
}

TEST_F(StateChunkTest, NullAndEmptyChunksAreHarmless)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-1.0f);
    // A null pointer with a positive size, a zero size and a negative size are each ignored yet
    // each counted, giving 3.
    processor->setStateInformation(nullptr, 100);
    processor->setStateInformation("<state/>", 0);
    processor->setStateInformation("<state/>", -5);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -1.0f);
    EXPECT_EQ(processor->restoredCalls, 3);
}

TEST_F(StateChunkTest, ChunksLargerThanAnyStateAreNotRead)
{
    auto processor = makeProcessor();
    std::string huge = "<state><param uid=\"level\" val=\"-2\"/>";
    // About 17 MiB of spaces push the chunk past the size the processor reads, so level keeps its
    // starting 0 even though the param is well formed.
    huge.append(17 * 1024 * 1024, ' ');
    huge += "</state>";
    processor->setStateInformation(huge.data(), static_cast<int>(huge.size()));
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), 0.0f);
    EXPECT_EQ(processor->restoredCalls, 1);
}

//==============================================================================
// The guard against program changes right after a state load.

TEST_F(StateChunkTest, ProgramChangesAreHeldOffForTwoSecondsAfterAStateLoad)
{
    auto processor = makeProcessor();
    // Program 1 ("Five") saves level -5 and level then goes back to 0, so a level of -5 shows that
    // the switch to program 1 took effect.
    processor->level->setUserValue(-5.0f);
    processor->saveProgram("Five");
    processor->level->setUserValue(0.0f);
    restore(*processor, "<state program=\"0\"/>");

    // At 1 s after the load the switch to program 1 is refused; at 3 s it is accepted.
    clock.advance(1.0);
    processor->setCurrentProgram(1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), 0.0f);

    clock.advance(2.0);
    processor->setCurrentProgram(1);
    EXPECT_EQ(processor->getCurrentProgram(), 1);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -5.0f);
}

TEST_F(StateChunkTest, AClockThatWentBackDoesNotHoldProgramChangesOff)
{
    auto processor = makeProcessor();
    processor->saveProgram("One");
    restore(*processor, "<state program=\"1\"/>");

    // The clock goes back an hour, making the elapsed time negative, which does not count as
    // inside the two-second window.
    clock.advance(-3600.0);
    processor->setCurrentProgram(0);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
}

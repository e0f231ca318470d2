// The program list: built-in "Default", one program per file in the per-user
// folder, saving, deleting, renaming, selecting and taking files from outside.

#include "ProgramFolderFixture.h"
#include "support/HostileXml.h"
#include "support/TestEnvironment.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tarvo;
using namespace tarvo::test;

namespace
{
// Builds the text of a program file as the processor would read it: an XML declaration, then a
// state element whose name attribute is name, with an empty valueTree attribute and params pasted
// in as its children. Neither argument is escaped, so callers pass text that already forms valid
// XML.
juce::String programFile(const juce::String& name, const juce::String& params)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<state name=\"" + name + "\" valueTree=\"\">" +
           params + "</state>\n";
}

/** Records what the processor tells its host. */
struct DisplayUpdates : juce::AudioProcessorListener
{
    // Counts the callbacks whose details have programChanged set.
    int programChanges = 0;
    int latencyChanges = 0;
    // Parameter changes are ignored here; only the change details below are counted.
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    // One call may carry both flags, so each counter is raised on its own and a single call can
    // bump both.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
};
} // namespace

//==============================================================================
// Where programs live and how the list is read.

TEST_F(ProgramFolderTest, FreshProcessorListsOnlyDefaultAsCurrent)
{
    // With an empty programs folder, only the built-in entry exists and is selected, and the
    // folder is a directory once construction ends.
    auto processor = makeProcessor();
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getProgramName(0), "Default");
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_TRUE(processor->getProgramDirectory().isDirectory());
}

TEST_F(ProgramFolderTest, ProgramsFolderLiesInsideTheTestsHome)
{
    auto processor = makeProcessor();
    const auto folder = processor->getProgramDirectory();
    // temporaryHome() gives a filesystem path, so it is turned into a juce::File to compare
    // ancestry.
    const juce::File home(juce::String(temporaryHome().string()));
    EXPECT_TRUE(folder.isAChildOf(home)) << folder.getFullPathName();
    // The folder sits at a fixed relative path under the home, never in a shared location.
    EXPECT_TRUE(folder.getFullPathName().endsWith("com.velquist/Cambrel/programs"));
}

// Only .xml files count: notes.txt holds a valid program but is not listed. The files follow the
// built-in entry in name order, here A, b, c.
TEST_F(ProgramFolderTest, FilesAreListedAfterDefaultSortedIgnoringCase)
{
    writeProgramFile("b.xml", programFile("b", {}));
    writeProgramFile("A.xml", programFile("A", {}));
    writeProgramFile("c.xml", programFile("c", {}));
    writeProgramFile("notes.txt", programFile("not a program", {}));

    auto processor = makeProcessor();
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "A", "b", "c"}));
}

// A file that fails to parse still takes a slot, with an empty name. The files after it keep their
// places, so c.xml's "third" is index 3.
TEST_F(ProgramFolderTest, UnreadableFileStillTakesItsPlaceWithoutNameOrValues)
{
    writeProgramFile("a.xml", programFile("first", "<param uid=\"level\" val=\"-6\"/>"));
    writeProgramFile("b.xml", "this is not XML <<<");
    writeProgramFile("c.xml", programFile("third", {}));

    auto processor = makeProcessor();
    ASSERT_EQ(programNames(*processor), juce::StringArray({"Default", "first", "", "third"}));

    // Selecting program 1 first moves level to -6. The check below then shows that selecting the
    // unreadable entry resets level to its default, rather than leaving -6 in place.
    processor->setCurrentProgram(1);
    processor->setCurrentProgram(2);
    EXPECT_EQ(processor->getCurrentProgram(), 2);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), 0.0f); // the default, nothing applied
}

//==============================================================================
// Saving.

TEST_F(ProgramFolderTest, SavedProgramIsLastAndCurrentAndReadByTheNextInstance)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-12.5f);
    processor->mix->setUserValue(25.0f);
    // This state property is not a parameter. The reload below checks that it is saved along with
    // the parameter values.
    processor->stateTree().setProperty("colour", "blue", nullptr);
    processor->saveProgram("Quiet");

    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "Quiet"}));
    EXPECT_EQ(processor->getCurrentProgram(), 1);
    EXPECT_EQ(fileNames(), juce::StringArray({"Quiet.xml"}));

    // A second processor on the same folder acts as the next plugin instance. It lists the file at
    // once but applies its values only when the program is selected.
    auto next = makeProcessor();
    ASSERT_EQ(programNames(*next), juce::StringArray({"Default", "Quiet"}));
    next->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(next->level->getUserValue(), -12.5f);
    EXPECT_FLOAT_EQ(next->mix->getUserValue(), 25.0f);
    EXPECT_EQ(next->stateTree()["colour"].toString(), "blue");
}

TEST_F(ProgramFolderTest, ProgramFileIsWrittenExactly)
{
    auto processor = makeProcessor();
    processor->ab->setUserValue(1.0f);
    processor->level->setUserValue(-3.5f);
    processor->stateTree().setProperty("width", 400, nullptr);
    // The name holds characters a file name cannot: the quotes are dropped, giving "Warm &
    // bright.xml", while the name attribute keeps them escaped.
    processor->saveProgram("Warm & \"bright\"");

    const auto file = programsFolder().getChildFile("Warm & bright.xml");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));

    // The state tree is serialised as a whole XML document and stored escaped inside the valueTree
    // attribute, its CRLF line ends becoming &#13;&#10;. Each parameter gets a param line with one
    // decimal place. mix was never set, yet it is written at its default 50.0.
    const char* expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<state name=\"Warm &amp; &quot;bright&quot;\" valueTree=\"&lt;?xml version=&quot;1.0&quot; "
        "encoding=&quot;UTF-8&quot;?&gt;&#13;&#10;&#13;&#10;&lt;state "
        "width=&quot;400&quot;/&gt;&#13;&#10;\">\r\n"
        "  <param uid=\"ab\" val=\"1.0\"/>\r\n"
        "  <param uid=\"level\" val=\"-3.5\"/>\r\n"
        "  <param uid=\"mix\" val=\"50.0\"/>\r\n"
        "</state>\r\n";
    EXPECT_EQ(bytes.toString(), juce::String(expected));
}

// The second save of "Same" replaces the earlier entry rather than adding one, and moves it to the
// end. The list is then Default, Other, Same, with Same current at 2, and Same.xml now holds -2.
TEST_F(ProgramFolderTest, SavingTheSameNameTwiceLeavesOneEntryAndOneFileLastAndCurrent)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-1.0f);
    processor->saveProgram("Same");
    processor->saveProgram("Other");
    processor->level->setUserValue(-2.0f);
    processor->saveProgram("Same");

    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "Other", "Same"}));
    EXPECT_EQ(processor->getCurrentProgram(), 2);
    EXPECT_EQ(fileNames(), juce::StringArray({"Other.xml", "Same.xml"}));

    auto next = makeProcessor();
    next->setCurrentProgram(2);
    EXPECT_FLOAT_EQ(next->level->getUserValue(), -2.0f);
}

// The colon cannot go in a file name, so the file is "Mix loud.xml". The listed name keeps the
// colon.
TEST_F(ProgramFolderTest, CharactersAFileNameCannotHoldAreLeftOutOfIt)
{
    auto processor = makeProcessor();
    processor->saveProgram("Mix: loud");
    EXPECT_EQ(fileNames(), juce::StringArray({"Mix loud.xml"}));
    EXPECT_EQ(processor->getProgramName(1), "Mix: loud");
}

// "a:b" and "ab" both map to ab.xml. The second save therefore replaces the first entry, leaving a
// single "ab" at index 1.
TEST_F(ProgramFolderTest, NamesSharingOneFileReplaceEachOtherWhenSaved)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-1.0f);
    processor->saveProgram("a:b");
    processor->level->setUserValue(-2.0f);
    processor->saveProgram("ab");

    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "ab"}));
    EXPECT_EQ(fileNames(), juce::StringArray({"ab.xml"}));
    EXPECT_EQ(processor->getCurrentProgram(), 1);
}

// onAboutToBeSaved runs before the state is captured, so the property it sets reaches the file
// read by the next instance. The host hears of a program change at least once and of a latency
// change never.
TEST_F(ProgramFolderTest, SavingCapturesStateAfterTheHookAndNotifiesTheHost)
{
    auto processor = makeProcessor();
    DisplayUpdates updates;
    processor->addListener(&updates);
    processor->onAboutToBeSaved = [&] { processor->stateTree().setProperty("saved", true, nullptr); };

    processor->saveProgram("Hooked");
    processor->removeListener(&updates);

    EXPECT_EQ(processor->aboutToBeSavedCalls, 1);
    EXPECT_GE(updates.programChanges, 1);
    EXPECT_EQ(updates.latencyChanges, 0);

    auto next = makeProcessor();
    next->setCurrentProgram(1);
    EXPECT_TRUE(static_cast<bool>(next->stateTree()["saved"]));
}

//==============================================================================
// Selecting.

TEST_F(ProgramFolderTest, SelectingAProgramSetsMissingParametersToDefaultsAndKeepsTheEditorSize)
{
    // "no params" sorts before "only level", so the list below puts it at index 1.
    writeProgramFile("only level.xml", programFile("only level", "<param uid=\"level\" val=\"-20\"/>"));
    writeProgramFile("no params.xml", programFile("no params", {}));
    auto processor = makeProcessor();
    ASSERT_EQ(programNames(*processor), juce::StringArray({"Default", "no params", "only level"}));

    processor->ab->setUserValue(1.0f);
    processor->mix->setUserValue(10.0f);
    processor->stateTree().setProperty("width", 640, nullptr);
    processor->stateTree().setProperty("height", 480, nullptr);
    processor->stateTree().setProperty("colour", "red", nullptr);
    processor->stateTree().appendChild(juce::ValueTree("child"), nullptr);

    // Selecting applies the file's values and sets every parameter the file lacks to its default:
    // ab goes from 1 back to 0, mix from 10 to 50.
    processor->setCurrentProgram(2);
    EXPECT_FLOAT_EQ(processor->ab->getUserValue(), 0.0f);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -20.0f);
    EXPECT_FLOAT_EQ(processor->mix->getUserValue(), 50.0f);

    // level is moved off the saved -20 so that the next selection shows level reset to its default
    // 0, rather than kept at 3 or -20.
    processor->level->setUserValue(3.0f);
    processor->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), 0.0f);

    // Selecting Default replaces the state tree but carries over width and height. colour and the
    // child are gone, leaving exactly two properties. The three selections each count one restore.
    processor->setCurrentProgram(0);
    const auto& tree = processor->stateTree();
    EXPECT_EQ(tree.getNumProperties(), 2);
    EXPECT_EQ(static_cast<int>(tree["width"]), 640);
    EXPECT_EQ(static_cast<int>(tree["height"]), 480);
    EXPECT_EQ(tree.getNumChildren(), 0);
    EXPECT_EQ(processor->restoredCalls, 3);
}

// HostNotifications records the values the host is told of. One change arrives, 1.0, for the
// single parameter whose stored value differs from the current one, and the listener sees one
// program change.
TEST_F(ProgramFolderTest, SelectingTellsTheHostsListenersAndTheHostOfEveryChange)
{
    writeProgramFile("loud.xml", programFile("loud", "<param uid=\"level\" val=\"6\"/>"));
    auto processor = makeProcessor();
    HostNotifications host;
    DisplayUpdates updates;
    processor->addListener(&host);
    processor->addListener(&updates);

    processor->setCurrentProgram(1);
    processor->removeListener(&host);
    processor->removeListener(&updates);

    EXPECT_EQ(host.changes, juce::Array<float>({1.0f}));
    EXPECT_EQ(updates.programChanges, 1);
}

// After saving, "One" is current at 1. Selecting 1 again is treated as no change, so level keeps
// -9 rather than the saved 0. The indices -1, 2 and 1000 lie outside the two-entry list. Saving
// itself counts no restore.
TEST_F(ProgramFolderTest, SelectionsThatAreNoChangeOrOutsideTheListDoNothing)
{
    auto processor = makeProcessor();
    processor->saveProgram("One");
    processor->level->setUserValue(-9.0f);

    for (int index : {1, -1, 2, 1000})
    {
        processor->setCurrentProgram(index);
        EXPECT_EQ(processor->getCurrentProgram(), 1) << index;
        EXPECT_FLOAT_EQ(processor->level->getUserValue(), -9.0f) << index;
    }
    EXPECT_EQ(processor->restoredCalls, 0);
}

//==============================================================================
// Deleting.

struct DeleteCase
{
    // Index to delete, in a list of Default plus p1 to p4 (indices 0 to 4).
    int deleted;
    // The current index expected afterwards. It starts at 3 (p3).
    int expectedCurrent;
};

class DeleteAroundCurrentTest : public ProgramFolderTest, public ::testing::WithParamInterface<DeleteCase>
{
};

// Deleting below the current entry shifts it down: deleting 1 gives 2, and so does deleting 2.
// Deleting the current p3 leaves 2, the entry before it. Deleting p4 above it leaves 3.
TEST_P(DeleteAroundCurrentTest, CurrentProgramFollowsItsEntry)
{
    auto processor = makeProcessor();
    for (auto name : {"p1", "p2", "p3", "p4"})
        processor->saveProgram(name);
    processor->setCurrentProgram(3);
    ASSERT_EQ(processor->getCurrentProgram(), 3);

    const auto deletedName = processor->getProgramName(GetParam().deleted);
    processor->deleteProgram(GetParam().deleted);

    EXPECT_EQ(processor->getNumPrograms(), 4);
    EXPECT_EQ(processor->getCurrentProgram(), GetParam().expectedCurrent);
    EXPECT_FALSE(programNames(*processor).contains(deletedName));
    // Programs saved here take file names equal to their names, so the name tells which file must
    // be gone.
    EXPECT_FALSE(programsFolder().getChildFile(deletedName + ".xml").exists());
}

INSTANTIATE_TEST_SUITE_P(ProgramFolderTest, DeleteAroundCurrentTest,
                         ::testing::Values(DeleteCase{1, 2}, DeleteCase{3, 2}, DeleteCase{4, 3},
                                           DeleteCase{2, 2}));

// Deleting the selected entry 0 leaves no program loaded (stored index -1). The host is still
// given 0, so it never sees an index outside the list.
TEST_F(ProgramFolderTest, DeletingProgramZeroWhileCurrentLeavesTheHostInsideTheList)
{
    auto processor = makeProcessor();
    processor->saveProgram("First");
    processor->saveProgram("Second");
    processor->setCurrentProgram(0);

    processor->deleteProgram(0);
    EXPECT_EQ(processor->storedCurrentProgram(), -1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);

    // No program is loaded, so the first one can still be selected.
    processor->setCurrentProgram(0);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    // One restore comes from selecting Default, the other from reselecting 0. The second one shows
    // that 0 is not treated as already current while the stored index is -1.
    EXPECT_EQ(processor->restoredCalls, 2);
}

// The built-in Default and a user's Default.xml share one name. Deleting entry 0 removes only the
// built-in one and leaves the file on disk.
TEST_F(ProgramFolderTest, DeletingTheBuiltInDefaultLeavesAUsersDefaultFileAlone)
{
    writeProgramFile("Default.xml", programFile("Default", "<param uid=\"level\" val=\"-4\"/>"));
    auto processor = makeProcessor();
    ASSERT_EQ(programNames(*processor), juce::StringArray({"Default", "Default"}));

    processor->deleteProgram(0);
    EXPECT_TRUE(programsFolder().getChildFile("Default.xml").existsAsFile());
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default"}));
}

TEST_F(ProgramFolderTest, ProgramsOfTheSameNameAreDeletedEachThroughItsOwnFile)
{
    // A user copied a program: two files, one name.
    writeProgramFile("Warm.xml", programFile("Warm", "<param uid=\"level\" val=\"-1\"/>"));
    // "Warm copy.xml" sorts before "Warm.xml" because a space orders before a dot, so the copy is
    // entry 1.
    writeProgramFile("Warm copy.xml", programFile("Warm", "<param uid=\"level\" val=\"-2\"/>"));
    auto processor = makeProcessor();
    ASSERT_EQ(programNames(*processor), juce::StringArray({"Default", "Warm", "Warm"}));

    processor->deleteProgram(1); // the copy, first by path
    // Deletion goes by the entry's own file, not by its name, so Warm.xml and its -1 survive.
    EXPECT_EQ(fileNames(), juce::StringArray({"Warm.xml"}));

    auto next = makeProcessor();
    next->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(next->level->getUserValue(), -1.0f);
}

TEST_F(ProgramFolderTest, UnreadableEntryIsDeletedThroughItsOwnFile)
{
    // Its empty name maps to ".xml", which here holds another program.
    writeProgramFile(".xml", programFile("Hidden", {}));
    writeProgramFile("b.xml", "this is not XML <<<");
    auto processor = makeProcessor();
    ASSERT_EQ(programNames(*processor), juce::StringArray({"Default", "Hidden", ""}));

    // Entry 2 came from b.xml, so b.xml is deleted, and .xml is left alone even though the entry's
    // empty name maps to it.
    processor->deleteProgram(2);
    EXPECT_EQ(fileNames(), juce::StringArray({".xml"}));
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "Hidden"}));
}

// Saving "Warm" replaces the entry named Warm although it lives in "Warm copy.xml". That file
// goes, and Warm.xml takes the new values, leaving one entry.
TEST_F(ProgramFolderTest, SavingReplacesProgramsOfTheSameNameInWhicheverFileTheyLive)
{
    writeProgramFile("Warm copy.xml", programFile("Warm", "<param uid=\"level\" val=\"-2\"/>"));
    auto processor = makeProcessor();
    processor->level->setUserValue(-5.0f);
    processor->saveProgram("Warm");

    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "Warm"}));
    EXPECT_EQ(fileNames(), juce::StringArray({"Warm.xml"}));
}

// Deleting the only entry empties the list, yet the host is still shown one program, at index 0,
// with an empty name. Selecting or renaming that placeholder writes no file.
TEST_F(ProgramFolderTest, EmptiedListStillShowsTheHostOneProgram)
{
    auto processor = makeProcessor();
    processor->deleteProgram(0);
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getCurrentProgram(), 0);
    EXPECT_EQ(processor->getProgramName(0), "");
    processor->setCurrentProgram(0);
    processor->changeProgramName(0, "x");
    EXPECT_EQ(fileNames(), juce::StringArray());
}

//==============================================================================
// Renaming and indices outside the list.

TEST_F(ProgramFolderTest, RenamingRewritesTheFileFromTheSavedValues)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-7.0f);
    processor->saveProgram("Old");
    processor->level->setUserValue(2.0f);

    // The rename rewrites the file from what the old file held, not from the live values. level's
    // unsaved 2 is lost and the next instance reads -7, and Old.xml is removed.
    processor->changeProgramName(1, "New");
    EXPECT_EQ(fileNames(), juce::StringArray({"New.xml"}));
    EXPECT_EQ(processor->getProgramName(1), "New");

    auto next = makeProcessor();
    ASSERT_EQ(programNames(*next), juce::StringArray({"Default", "New"}));
    next->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(next->level->getUserValue(), -7.0f);
}

TEST_F(ProgramFolderTest, RenamingOntoAnotherProgramsFileIsRefused)
{
    auto processor = makeProcessor();
    processor->level->setUserValue(-1.0f);
    processor->saveProgram("Keep");
    processor->level->setUserValue(-2.0f);
    processor->saveProgram("Other");

    // "Keep" maps straight onto Keep.xml, which belongs to entry 1. "Ke:ep" maps there too once
    // the colon is dropped. Both renames are refused, so Keep.xml keeps -1.
    processor->changeProgramName(2, "Keep");
    processor->changeProgramName(2, "Ke:ep");
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "Keep", "Other"}));

    auto next = makeProcessor();
    next->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(next->level->getUserValue(), -1.0f);
}

TEST_F(ProgramFolderTest, RenamingMovesAProgramOutOfTheFileItWasReadFrom)
{
    // The file name does not match the program's name. Renaming writes Clean.xml with the same
    // values and removes the old file.
    writeProgramFile("from elsewhere.xml", programFile("Mixed", "<param uid=\"level\" val=\"-7\"/>"));
    auto processor = makeProcessor();
    processor->changeProgramName(1, "Clean");
    EXPECT_EQ(fileNames(), juce::StringArray({"Clean.xml"}));

    auto next = makeProcessor();
    ASSERT_EQ(programNames(*next), juce::StringArray({"Default", "Clean"}));
    next->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(next->level->getUserValue(), -7.0f);
}

/** A file that the new name maps to, already taken by something else. */
struct OccupiedName
{
    // Names each instance of the test, through the name generator passed to its instantiation.
    const char* what;
    // True puts Target.xml on disk before the processor lists the folder. False writes it
    // afterwards, so the processor's list knows nothing of it.
    bool writtenBeforeTheInstanceStarted;
};

class RenameOntoOccupiedFileTest : public ProgramFolderTest,
                                   public ::testing::WithParamInterface<OccupiedName>
{
};

// The program in Target.xml is named Occupant, so "Target" matches no listed name, yet it maps to
// the same file. The rename is refused in both cases, which means the refusal checks the disk and
// not only the list.
TEST_P(RenameOntoOccupiedFileTest, IsRefusedAndTheFileKept)
{
    // "Target.xml" holds a program called something else, so its name does not map to it.
    const auto occupant = programFile("Occupant", "<param uid=\"level\" val=\"-3\"/>");
    writeProgramFile("Mine.xml", programFile("Mine", "<param uid=\"level\" val=\"-9\"/>"));
    if (GetParam().writtenBeforeTheInstanceStarted)
        writeProgramFile("Target.xml", occupant);
    auto processor = makeProcessor();
    if (!GetParam().writtenBeforeTheInstanceStarted)
        writeProgramFile("Target.xml", occupant); // another instance saved it meanwhile
    const auto mine = programNames(*processor).indexOf("Mine");
    ASSERT_GT(mine, 0);

    processor->changeProgramName(mine, "Target");
    EXPECT_EQ(processor->getProgramName(mine), "Mine");
    EXPECT_EQ(fileNames(), juce::StringArray({"Mine.xml", "Target.xml"}));

    auto next = makeProcessor();
    next->setCurrentProgram(programNames(*next).indexOf("Occupant"));
    EXPECT_FLOAT_EQ(next->level->getUserValue(), -3.0f);
}

INSTANTIATE_TEST_SUITE_P(ProgramFolderTest, RenameOntoOccupiedFileTest,
                         ::testing::Values(OccupiedName{"listed", true},
                                           OccupiedName{"written_later", false}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

// Once renamed, the former built-in entry is backed by Start.xml. Deleting entry 0 then removes
// that file, unlike deleting the built-in Default.
TEST_F(ProgramFolderTest, RenamingTheBuiltInDefaultGivesItAFile)
{
    auto processor = makeProcessor();
    processor->changeProgramName(0, "Start");
    EXPECT_EQ(fileNames(), juce::StringArray({"Start.xml"}));

    processor->deleteProgram(0);
    EXPECT_EQ(fileNames(), juce::StringArray());
}

TEST_F(ProgramFolderTest, IndicesOutsideTheListChangeNothing)
{
    auto processor = makeProcessor();
    processor->saveProgram("Only");
    DisplayUpdates updates;
    processor->addListener(&updates);

    // Against a list of two entries, these indices return an empty name, and renaming or deleting
    // with them changes nothing and sends no program change.
    for (int index : {-1, 2, 99})
    {
        EXPECT_EQ(processor->getProgramName(index), "") << index;
        processor->changeProgramName(index, "Renamed");
        processor->deleteProgram(index);
    }
    processor->removeListener(&updates);

    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "Only"}));
    EXPECT_EQ(fileNames(), juce::StringArray({"Only.xml"}));
    EXPECT_EQ(processor->getCurrentProgram(), 1);
    EXPECT_EQ(updates.programChanges, 0);
}

//==============================================================================
// Reading program files that others wrote.

TEST_F(ProgramFolderTest, ProgramFilesAreReadLeniently)
{
    // An element other than state, with no name attribute, is still read: the entry's name is
    // empty but its values apply.
    writeProgramFile("a.xml", "<preset><param uid=\"level\"/><param uid=\"mix\" val=\"12.5\"/></preset>");
    const std::string withByteOrderMark =
        "\xef\xbb\xbf<state name=\"bom\"><param uid=\"level\" val=\"-8\"/></state>";
    ASSERT_TRUE(programsFolder().getChildFile("b.xml").replaceWithData(withByteOrderMark.data(),
                                                                       withByteOrderMark.size()));
    // In c.xml, level's value is not a number, the uid "unknown" matches no parameter, mix's 1e9
    // exceeds its range, and other is not a param element.
    writeProgramFile("c.xml",
                     programFile("odd values", "<param uid=\"level\" val=\"nan\"/><param uid=\"unknown\" "
                                               "val=\"1\"/><param uid=\"mix\" val=\"1e9\"/><other/>"));
    auto processor = makeProcessor();
    ASSERT_EQ(programNames(*processor), juce::StringArray({"Default", "", "bom", "odd values"}));

    // level is moved away from its default, so the reads below show values that selection applied
    // rather than ones left over.
    processor->level->setUserValue(-50.0f);
    processor->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), 0.0f); // missing "val" reads as 0
    EXPECT_FLOAT_EQ(processor->mix->getUserValue(), 12.5f);

    processor->setCurrentProgram(2);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -8.0f);

    processor->setCurrentProgram(3);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), 0.0f); // not a number: the default stays
    // mix's 1e9 is clamped to its top, 100, while level's NaN is skipped and level takes its
    // default.
    EXPECT_FLOAT_EQ(processor->mix->getUserValue(), 100.0f); // out of range: clamped
}

TEST_F(ProgramFolderTest, DeeplyNestedProgramFileIsUnreadableButHarmless)
{
    // A hundred thousand nested opening tags, never closed. The constructor returns and lists the
    // file as unreadable, with an empty name.
    juce::String nested;
    for (int i = 0; i < 100000; ++i)
        nested << "<a>";
    writeProgramFile("deep.xml", "<state name=\"deep\">" + nested);

    auto processor = makeProcessor();
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", ""}));
}

TEST_F(ProgramFolderTest, ValuesBeyondTheFloatRangeAreSkippedLikeInfiniteOnes)
{
    // 1e39 lies beyond float's largest value, about 3.4e38. Both out-of-range values are skipped,
    // so level and mix take their defaults rather than the ends of their ranges. ab's 1 in the
    // same file still applies.
    writeProgramFile("a.xml", programFile("huge", "<param uid=\"level\" val=\"1e39\"/><param uid=\"mix\" "
                                                  "val=\"-1e39\"/><param uid=\"ab\" val=\"1\"/>"));
    auto processor = makeProcessor();
    processor->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), 0.0f); // the defaults, not the range's ends
    EXPECT_FLOAT_EQ(processor->mix->getUserValue(), 50.0f);
    EXPECT_FLOAT_EQ(processor->ab->getUserValue(), 1.0f);
}

class HostileProgramFileTest : public ProgramFolderTest, public ::testing::WithParamInterface<HostileXml>
{
};

TEST_P(HostileProgramFileTest, NewInstanceStartsAndListsItAsUnreadable)
{
    // The valid file sorts before the hostile one, showing that the entries before it keep their
    // names and places.
    writeProgramFile("a.xml", programFile("before", {}));
    ASSERT_TRUE(programsFolder().getChildFile("b.xml").replaceWithText(GetParam().document));

    auto processor = makeProcessor();
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "before", ""}));
}

// Each document's label becomes its test name through testNameOf.
INSTANTIATE_TEST_SUITE_P(ProgramFolderTest, HostileProgramFileTest,
                         ::testing::ValuesIn(hostileXmlDocuments()),
                         [](const auto& paramInfo) { return testNameOf(paramInfo.param.what); });

//==============================================================================
// Files in the programs folder that are not regular files.

namespace
{
/** Unblocks whoever waits to read a pipe, if that takes longer than a
    generous while, so that a test fails instead of hanging. */
class PipeWatchdog
{
public:
    // The watcher thread starts in the initialiser list. It is declared as the last member, so the
    // pipe, the mutex, the condition variable and both flags are built before it runs.
    explicit PipeWatchdog(const juce::File& pipeToWatch)
        : pipe(pipeToWatch)
        , watcher([this] { watch(); })
    {
    }

    /** Ends the watch; true when the pipe had to be unblocked. */
    bool finish()
    {
        {
            // done is set under the lock, so the watcher's wait predicate cannot miss it between
            // its check and its sleep.
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        woken.notify_all();
        // Joining before reading unblocked makes the watcher's write visible here.
        watcher.join();
        return unblocked;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Returns without acting if finish() arrives within 60 seconds. The predicate also absorbs
        // spurious wakeups.
        if (woken.wait_for(lock, std::chrono::seconds(60), [this] { return done; }))
            return;
        unblocked = true;
        // A reader's open of a FIFO blocks until a writer opens it. Opening and then closing the
        // write end at once lets the blocked reader through to end of file.
        const auto writer = ::open(pipe.getFullPathName().toRawUTF8(), O_WRONLY);
        if (writer >= 0)
            ::close(writer);
    }

    const juce::File pipe;
    std::mutex mutex;
    std::condition_variable woken;
    bool done = false;      // guarded by mutex
    bool unblocked = false; // written by the watcher before it ends, read after join
    std::thread watcher;
};
} // namespace

// The programs folder holds a FIFO, a symlink to /dev/zero and a symlink to a.xml. Only the link
// to a regular file is listed, which is why "regular" appears twice.
TEST_F(ProgramFolderTest, PipesAndDevicesAreNoPrograms)
{
    writeProgramFile("a.xml", programFile("regular", {}));
    const auto pipe = programsFolder().getChildFile("pipe.xml");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", programsFolder().getChildFile("zero.xml").getFullPathName().toRawUTF8()),
              0);
    ASSERT_EQ(::symlink(programsFolder().getChildFile("a.xml").getFullPathName().toRawUTF8(),
                        programsFolder().getChildFile("b link.xml").getFullPathName().toRawUTF8()),
              0);

    // The watchdog is armed before the processor exists, since opening the FIFO for reading would
    // block the constructor.
    PipeWatchdog watchdog(pipe);
    auto processor = makeProcessor();
    EXPECT_FALSE(watchdog.finish()) << "the constructor blocked on the pipe";
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "regular", "regular"}));
}

//==============================================================================
// Programs handed over in memory.

TEST_F(ProgramFolderTest, ExtractedProgramIsWrittenOnceAndAppended)
{
    auto processor = makeProcessor();
    const juce::String text = programFile("Gift", "<param uid=\"level\" val=\"-3\"/>");
    // The bytes are written as Gift.xml and the entry is appended without being selected, so the
    // current program stays 0.
    processor->extractProgram("Gift.xml", juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "Gift"}));
    EXPECT_EQ(processor->getCurrentProgram(), 0);

    const juce::String other = programFile("Changed", {});
    // A second hand-over under the same file name writes nothing: the entry stays "Gift", and
    // selecting it gives the first file's -3.
    processor->extractProgram("Gift.xml", juce::MemoryBlock(other.toRawUTF8(), other.getNumBytesAsUTF8()));
    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default", "Gift"}));

    processor->setCurrentProgram(1);
    EXPECT_FLOAT_EQ(processor->level->getUserValue(), -3.0f);
}

TEST_F(ProgramFolderTest, ExtractedFileNamesCannotLeaveTheProgramsFolder)
{
    auto processor = makeProcessor();
    const auto parent = programsFolder().getParentDirectory();
    const juce::String text = programFile("Escape", {});
    const juce::MemoryBlock data(text.toRawUTF8(), text.getNumBytesAsUTF8());

    // Each name climbs out of the folder, reaches into a subfolder, is absolute or empty, or has a
    // character a file name cannot hold. Every one is refused.
    for (auto name :
         {"../escape.xml", "..", ".", "", "sub/escape.xml", "/tmp/escape.xml", "..\\escape.xml", "a:b.xml"})
        processor->extractProgram(name, data);

    EXPECT_EQ(programNames(*processor), juce::StringArray({"Default"}));
    EXPECT_EQ(fileNames(), juce::StringArray());
    EXPECT_FALSE(parent.getChildFile("escape.xml").exists());
    // The programs folder itself is a directory, which findFiles does not count, so any file
    // written beside it would show here.
    EXPECT_EQ(parent.getNumberOfChildFiles(juce::File::findFiles), 0);
}

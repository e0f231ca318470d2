// The editor frame: grid arithmetic, resize corner, header layout, programs
// box, the notices' buttons and their settings, the About text and the
// addresses handed to the browser. Headless; the dialogs are tested under Xvfb.

#include "EditorTestProcessor.h"
#include "editor/AboutText.h"
#include "editor/BrowserLauncher.h"
#include "editor/Knob.h"
#include "editor/TarvoAudioProcessorEditor.h"
#include "support/MessagePump.h"
#include "util/net/WebAddress.h"

#include <gtest/gtest.h>

namespace tarvo::test
{
namespace
{
using Bounds = juce::Rectangle<int>;

/** A framework editor with given cells; a knob per parameter, unplaced. */
class GridEditor : public TarvoAudioProcessorEditor
{
public:
    GridEditor(TarvoProcessor& p, int cellW, int cellH)
        : TarvoAudioProcessorEditor(p, cellW, cellH)
    {
    }

    // Adds the knob as a visible child and to controls, the list that componentForId and
    // componentForParam search; it keeps its default bounds because nothing here lays it out.
    ParamComponent* addKnob(Parameter* parameter)
    {
        auto* knob = new Knob(parameter, false);
        addAndMakeVisible(knob);
        controls.add(knob);
        return knob;
    }

    void setExtraCredits(const juce::String& credits) { extraCredits = credits; }
};

/** Records the addresses the editor would open instead of starting a browser. */
struct BrowserRecorder
{
    // Replaces the browser launch with a lambda that records each address and reports success, so
    // clicks can be checked without starting a browser; the lambda captures this, so the recorder
    // has to outlive every click it should record.
    BrowserRecorder()
    {
        setBrowserLaunchFunction(
            [this](const juce::String& address)
            {
                opened.add(address);
                return true;
            });
    }
    // Hands back an empty function so no later test calls a lambda that points at a destroyed
    // recorder.
    ~BrowserRecorder() { setBrowserLaunchFunction({}); }

    juce::StringArray opened;
};

class EditorFrame : public ::testing::Test
{
protected:
    // Empties the program directory and reloads, so every editor starts from the lone Default
    // program that OnlyTheDefaultProgramLeavesDeleteDisabled expects; the destructor empties it
    // again so saved programs never carry into the next test.
    EditorFrame()
    {
        processor.getProgramDirectory().deleteRecursively();
        processor.loadAllPrograms();
    }
    ~EditorFrame() override { processor.getProgramDirectory().deleteRecursively(); }

    EditorTestProcessor processor;
    // Initialised after processor because members are built in declaration order; the knob and
    // program tests use this level parameter.
    Parameter* level = processor.addLevel();
    BrowserRecorder browser;
};

// Cells start at x 4 and y 64, so column c and row r begin at 4 + 100c and 64 + 100r;
// setGridSize(4, 1) adds 4 pixels on the right and bottom, giving 4 * 100 + 8 = 408 by 100 + 68 =
// 168.
TEST_F(EditorFrame, GridAreasAndSizeFromHundredPixelCells)
{
    GridEditor editor(processor, 100, 100);
    EXPECT_EQ(editor.getGridArea(1, 0, 1, 1), Bounds(104, 64, 100, 100));
    EXPECT_EQ(editor.getGridArea(2, 0, 1, 1), Bounds(204, 64, 100, 100));
    EXPECT_EQ(editor.getGridArea(0, 1, 2, 3), Bounds(4, 164, 200, 300));
    EXPECT_EQ(editor.getGridArea(-1, 0, 1, 1), Bounds(-96, 64, 100, 100)) << "not limited to the grid";
    editor.setGridSize(4, 1);
    EXPECT_EQ(editor.getWidth(), 408);
    EXPECT_EQ(editor.getHeight(), 168);
}

struct FullGridCase
{
    int cellWidth, cellHeight, width, height;
    Bounds expected;
};

class FullGridArea : public EditorFrame, public ::testing::WithParamInterface<FullGridCase>
{
};

// Whole cells are counted in the space left after 8 pixels of side margins and 68 of header and
// bottom margin, rounding down: 450 by 200 gives (450 - 8) / 100 = 4 columns and (200 - 68) / 100
// = 1 row, and 120 by 50 cells in 500 by 300 give 4 and 4, so 480 by 200.
TEST_P(FullGridArea, IsTheLargestWholeCellAreaBelowTheHeader)
{
    const auto c = GetParam();
    GridEditor editor(processor, c.cellWidth, c.cellHeight);
    editor.setSize(c.width, c.height);
    EXPECT_EQ(editor.getFullGridArea(), c.expected);
}

// The last case leaves only the side margins, so no column fits and the width is 0 while the row
// stays.
INSTANTIATE_TEST_SUITE_P(Sizes, FullGridArea,
                         ::testing::Values(FullGridCase{100, 100, 408, 168, {4, 64, 400, 100}},
                                           FullGridCase{100, 100, 450, 200, {4, 64, 400, 100}},
                                           FullGridCase{120, 50, 500, 300, {4, 64, 480, 200}},
                                           FullGridCase{100, 100, 8, 168, {4, 64, 0, 100}}));

// Both knobs are bound to level and so share its uid; the lookup has to return the one added
// first.
TEST_F(EditorFrame, ComponentsAreFoundByUidFirstAddedFirst)
{
    GridEditor editor(processor, 100, 100);
    auto* first = editor.addKnob(level);
    editor.addKnob(level);
    EXPECT_EQ(editor.componentForId("level"), first);
    EXPECT_EQ(editor.componentForParam(*level), first);
    EXPECT_EQ(editor.componentForId("Level"), nullptr) << "uids compare case-sensitively";
    EXPECT_EQ(editor.componentForId("none"), nullptr);
}

// Without a resize corner setSize leaves the state tree alone; once the corner exists a new size
// lands in the width and height properties, and the corner keeps its 15-pixel height at the bottom
// but is cut to the 10-pixel width.
TEST_F(EditorFrame, SizeGoesIntoTheStateOnlyWithAResizeCorner)
{
    GridEditor editor(processor, 100, 100);
    editor.setSize(300, 200);
    EXPECT_FALSE(processor.getStateTree().hasProperty("width"));
    EXPECT_EQ(editor.getResizeCorner(), nullptr);

    editor.addResizeCorner();
    editor.setSize(10, 40);
    ASSERT_NE(editor.getResizeCorner(), nullptr);
    EXPECT_EQ(editor.getResizeCorner()->getBounds(), Bounds(0, 25, 10, 15));
    EXPECT_EQ(static_cast<int>(processor.getStateTree().getProperty("width")), 10);
    EXPECT_EQ(static_cast<int>(processor.getStateTree().getProperty("height")), 40);
}

// The shared pointer reaches the same look and feel the editor uses, so addresses can be compared;
// the inner scope destroys the editor while the shared instance is still held.
TEST_F(EditorFrame, PaintsBlackAndSetsAndClearsTheSharedLookAndFeel)
{
    juce::SharedResourcePointer<PluginLookAndFeel> shared;
    {
        GridEditor editor(processor, 100, 100);
        editor.setGridSize(4, 1);
        EXPECT_EQ(&editor.getLookAndFeel(), &shared.get());
        EXPECT_EQ(&editor.addButton.getLookAndFeel(), &shared.get());

        const auto image = editor.createComponentSnapshot(editor.getLocalBounds());
        // One pixel inside the grid and one in the bottom-right margin, so cells and margins are
        // both painted black.
        EXPECT_EQ(image.getPixelAt(60, 120).getARGB(), 0xff000000u);
        EXPECT_EQ(image.getPixelAt(404, 164).getARGB(), 0xff000000u);
    }
}

// The programs box and its two buttons make a 150-pixel group, 100 + 5 + 20 + 5 + 20, centred at
// (408 - 150) / 2 = 129; web and news step 25 pixels in from the left edge, update and help from
// the right, 383 = 408 - 5 - 20.
TEST_F(EditorFrame, HeaderLayoutAtWidth408)
{
    GridEditor editor(processor, 100, 100);
    editor.setGridSize(4, 1);
    EXPECT_EQ(editor.programsBox.getBounds(), Bounds(129, 30, 100, 20));
    EXPECT_EQ(editor.addButton.getBounds(), Bounds(234, 30, 20, 20));
    EXPECT_EQ(editor.deleteButton.getBounds(), Bounds(259, 30, 20, 20));
    EXPECT_EQ(editor.webButton.getBounds(), Bounds(5, 5, 20, 20));
    EXPECT_EQ(editor.newsButton.getBounds(), Bounds(30, 5, 20, 20));
    EXPECT_EQ(editor.updateButton.getBounds(), Bounds(358, 5, 20, 20));
    EXPECT_EQ(editor.helpButton.getBounds(), Bounds(383, 5, 20, 20));
}

TEST_F(EditorFrame, HeaderButtonsLettersTooltipsAndVisibility)
{
    GridEditor editor(processor, 100, 100);
    struct Expected
    {
        juce::Button* button;
        const char* letter;
        const char* tooltip;
        bool visible;
    };
    // The web button's tooltip depends on the build, so its entry carries none and it is checked
    // after the loop; both notice buttons start hidden.
    const Expected expected[] = {{&editor.addButton, "A", "Add Preset", true},
                                 {&editor.deleteButton, "D", "Delete Preset", true},
                                 {&editor.webButton, "V", nullptr, true},
                                 {&editor.helpButton, "H", "Help >> About", true},
                                 {&editor.newsButton, "N", "News from Velquist", false},
                                 {&editor.updateButton, "U", "Update avaliable", false}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(e.button->getName(), e.letter);
        EXPECT_EQ(e.button->getButtonText(), e.letter);
        if (e.tooltip != nullptr)
        {
            EXPECT_EQ(e.button->getTooltip(), e.tooltip);
        }
        EXPECT_EQ(e.button->isVisible(), e.visible) << e.letter;
    }
    EXPECT_EQ(editor.programsBox.getTooltip(), "Select Preset");
    // "Visit " and the host name of the site the build was configured with.
    EXPECT_TRUE(editor.webButton.getTooltip().startsWith("Visit "));
    // A length above 6 means something follows the prefix, and no slash rules out a scheme or path
    // in it.
    EXPECT_GT(editor.webButton.getTooltip().length(), 6);
    EXPECT_FALSE(editor.webButton.getTooltip().contains("/"));
}

TEST_F(EditorFrame, OnlyTheDefaultProgramLeavesDeleteDisabled)
{
    GridEditor editor(processor, 100, 100);
    EXPECT_EQ(editor.programsBox.getNumItems(), 1);
    EXPECT_EQ(editor.programsBox.getItemText(0), "Default");
    EXPECT_EQ(editor.programsBox.getSelectedItemIndex(), 0);
    EXPECT_FALSE(editor.deleteButton.isEnabled());
}

// Each save adds a program and leaves it current, so the box lists Default plus two with ids one
// above their index, and Loud, saved last, is selected.
TEST_F(EditorFrame, ChoosingAProgramLoadsItAndSetsTheDeleteButton)
{
    level->setUserValue(-20.0f);
    processor.saveProgram("Quiet");
    level->setUserValue(-3.0f);
    processor.saveProgram("Loud");

    GridEditor editor(processor, 100, 100);
    ASSERT_EQ(editor.programsBox.getNumItems(), 3);
    EXPECT_EQ(editor.programsBox.getItemId(2), 3);
    EXPECT_TRUE(editor.deleteButton.isEnabled()) << "the saved program is current";

    // The index of Quiet is found by its text rather than assumed from the save order.
    int quiet = -1;
    for (int i = 0; i < editor.programsBox.getNumItems(); ++i)
        if (editor.programsBox.getItemText(i) == "Quiet")
            quiet = i;
    ASSERT_GT(quiet, 0);
    // Sync notification makes the box's change handler load the program before the checks; the
    // program index equals the box index.
    editor.programsBox.setSelectedItemIndex(quiet, juce::sendNotificationSync);
    EXPECT_EQ(processor.getCurrentProgram(), quiet);
    EXPECT_FLOAT_EQ(level->getUserValue(), -20.0f);
    EXPECT_TRUE(editor.deleteButton.isEnabled());

    editor.programsBox.setSelectedItemIndex(0, juce::sendNotificationSync);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_FALSE(editor.deleteButton.isEnabled());
}

// The setting is emptied rather than removed, which the unset default shows, while the editor
// still returns the address it was given.
TEST_F(EditorFrame, UpdateNoticeShowsThenOpensHidesAndClearsTheStoredAddress)
{
    {
        auto settings = processor.getSettings();
        settings->setValue("Cambrel_updateUrl", "https://velquist.example/download");
    }
    GridEditor editor(processor, 100, 100);
    editor.updateReady("https://velquist.example/download");
    EXPECT_TRUE(editor.updateButton.isVisible());

    editor.buttonClicked(&editor.updateButton);
    EXPECT_EQ(browser.opened, juce::StringArray("https://velquist.example/download"));
    EXPECT_FALSE(editor.updateButton.isVisible());
    EXPECT_EQ(processor.getSettings()->getValue("Cambrel_updateUrl", "unset"), "");
    EXPECT_EQ(editor.getUpdateAddress(), "https://velquist.example/download");
}

// Nothing calls updateReady or newsReady here, so the buttons can only come from the addresses
// left in the settings; messages are pumped until both show.
TEST_F(EditorFrame, NoticesFoundByEarlierChecksShowAtOnce)
{
    {
        auto settings = processor.getSettings();
        settings->setValue("Cambrel_updateUrl", "https://velquist.example/download");
        settings->setValue("newsUrl", "https://velquist.example/n9");
    }
    GridEditor editor(processor, 100, 100);
    EXPECT_TRUE(
        pumpMessagesUntil([&] { return editor.updateButton.isVisible() && editor.newsButton.isVisible(); }));
    EXPECT_EQ(editor.getUpdateAddress(), "https://velquist.example/download");
    EXPECT_EQ(editor.getNewsAddress(), "https://velquist.example/n9");
}

struct ReadNewsCase
{
    const char* before;
    const char* after;
};

class NewsNotice : public EditorFrame, public ::testing::WithParamInterface<ReadNewsCase>
{
};

// The click opens the address, hides the button, empties newsUrl and appends the address to
// readNews with a bar between entries; an empty list gets no leading bar.
TEST_P(NewsNotice, ClickOpensHidesAndAppendsTheArticleToTheReadList)
{
    {
        auto settings = processor.getSettings();
        settings->setValue("newsUrl", "https://velquist.example/n3");
        settings->setValue("readNews", GetParam().before);
    }
    GridEditor editor(processor, 100, 100);
    editor.newsReady("https://velquist.example/n3");
    EXPECT_TRUE(editor.newsButton.isVisible());

    editor.buttonClicked(&editor.newsButton);
    EXPECT_EQ(browser.opened, juce::StringArray("https://velquist.example/n3"));
    EXPECT_FALSE(editor.newsButton.isVisible());
    auto settings = processor.getSettings();
    EXPECT_EQ(settings->getValue("newsUrl", "unset"), "");
    EXPECT_EQ(settings->getValue("readNews"), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    ReadLists, NewsNotice,
    ::testing::Values(
        ReadNewsCase{"", "https://velquist.example/n3"},
        ReadNewsCase{"https://velquist.example/n1|https://velquist.example/n2",
                     "https://velquist.example/n1|https://velquist.example/n2|https://velquist.example/n3"},
        // Appended even when already there.
        ReadNewsCase{"https://velquist.example/n3|https://velquist.example/n2",
                     "https://velquist.example/n3|https://velquist.example/n2|https://velquist.example/n3"}));

// The exact address is not fixed here, so the check is that one well-formed web address was
// opened.
TEST_F(EditorFrame, WebButtonOpensTheSite)
{
    GridEditor editor(processor, 100, 100);
    editor.buttonClicked(&editor.webButton);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(isWebAddress(browser.opened[0]));
}

TEST_F(EditorFrame, AddressesThatCouldRunACommandNeverReachTheBrowser)
{
    GridEditor editor(processor, 100, 100);
    // One address carries quotes and a shell command substitution, the other uses the file scheme;
    // neither reaches the recording launch function.
    editor.updateReady("https://x.example/\"$(touch /tmp/owned)\"");
    editor.buttonClicked(&editor.updateButton);
    editor.newsReady("file:///etc/passwd");
    editor.buttonClicked(&editor.newsButton);
    EXPECT_TRUE(browser.opened.isEmpty());
    // Nothing was opened, so the notices stay.
    EXPECT_TRUE(editor.updateButton.isVisible());
    EXPECT_TRUE(editor.newsButton.isVisible());
}

TEST(AboutTextTest, ProductLineCreditsExtraCreditsAndNotice)
{
    const ProductInfo product{"Cambrel", "Velquist", "1.0.0", 0x10000};
    const auto plain = makeAboutText(product, "Jun  4 2020", {});
    EXPECT_TRUE(plain.startsWith("Cambrel v1.0.0 (Jun  4 2020)\n\nProgramming:\n"));
    EXPECT_TRUE(plain.endsWith("\n\n\nCopyright 2020")) << plain;

    const auto extra = makeAboutText(product, "Jun  4 2020", "Sound design: R. Vale\n");
    EXPECT_TRUE(extra.contains("Raw Material Software\nSound design: R. Vale\n\n\nCopyright 2020")) << extra;
    // Eleven characters, the length of the date string passed to makeAboutText above.
    EXPECT_EQ(getBuildDate().length(), 11);
}
} // namespace
} // namespace tarvo::test

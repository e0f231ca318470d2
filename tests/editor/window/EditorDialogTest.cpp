// The header's modal dialogs, driven to completion as a user would: the
// dialog appears, a name is typed, a button is pressed. Needs a window
// system, so each run starts its own private X server.

#include "../EditorTestProcessor.h"
#include "WindowTestDisplay.h"
#include "editor/TarvoAudioProcessorEditor.h"
#include "support/MessagePump.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tarvo::test
{
namespace
{
/** What the user does with the dialog once it is showing. */
struct DialogScript : juce::Timer
{
    using Step = std::function<void(juce::AlertWindow&)>;

    explicit DialogScript(Step s)
        : step(std::move(s))
    {
        // The tests read their results right after buttonClicked returns, so the dialog must be
        // handled while it is showing; polling every 10 ms gives the script that chance.
        startTimer(10);
    }
    // Stops polling if no dialog ever appeared, so the script cannot fire after its test.
    ~DialogScript() override { stopTimer(); }

    void timerCallback() override
    {
        // Only an AlertWindow counts; until one is modal, the callback waits for the next tick.
        auto* dialog = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (dialog == nullptr)
            return;
        // The timer is stopped before the step runs, so the step acts on this dialog once.
        stopTimer();
        seen = true;
        // The title and button count are recorded before the step closes the dialog.
        title = dialog->getName();
        numButtons = dialog->getNumButtons();
        step(*dialog);
    }

    Step step;
    bool seen = false;
    juce::String title;
    int numButtons = 0;
};

void press(juce::AlertWindow& dialog, const juce::String& buttonText)
{
    // Clicks the first direct child TextButton whose text matches.
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            if (button->getButtonText() == buttonText)
                return button->triggerClick();
    // Without such a button, the test fails and the dialog leaves its modal state with result 0,
    // so the test does not wait on it forever.
    ADD_FAILURE() << "no button " << buttonText;
    dialog.exitModalState(0);
}

DialogScript::Step typeAndPress(const juce::String& name, const juce::String& buttonText)
{
    return [=](juce::AlertWindow& dialog)
    {
        // Looks up the dialog's text field named "name", inserts the text as if typed, then
        // presses the button.
        auto* field = dialog.getTextEditor("name");
        ASSERT_NE(field, nullptr);
        field->insertTextAtCaret(name);
        press(dialog, buttonText);
    };
}

class HeaderDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a running display, every test here is skipped with the display's error text.
        if (!testDisplay().isRunning())
            GTEST_SKIP() << testDisplay().error();
        processor = std::make_unique<EditorTestProcessor>();
        // Starts from an empty program directory, so after loading only 'Default' is listed.
        processor->getProgramDirectory().deleteRecursively();
        processor->loadAllPrograms();
        processor->addLevel();
        editor = std::make_unique<TarvoAudioProcessorEditor>(*processor, 100, 100);
        editor->setGridSize(4, 1);
        editor->addToDesktop(0);
        editor->setVisible(true);
    }

    void TearDown() override
    {
        // The editor is released before the processor it was built from, and the program directory
        // is cleared again so saved files do not carry over.
        editor.reset();
        if (processor != nullptr)
            processor->getProgramDirectory().deleteRecursively();
        processor.reset();
    }

    // The combo box's item texts, in item order.
    juce::StringArray programNames()
    {
        juce::StringArray names;
        for (int i = 0; i < editor->programsBox.getNumItems(); ++i)
            names.add(editor->programsBox.getItemText(i));
        return names;
    }

    std::unique_ptr<EditorTestProcessor> processor;
    std::unique_ptr<TarvoAudioProcessorEditor> editor;
};

TEST_F(HeaderDialogs, AddSavesTheTypedNameAndSelectsIt)
{
    DialogScript script(typeAndPress("Bright mix", "OK"));
    editor->buttonClicked(&editor->addButton);

    EXPECT_TRUE(script.seen);
    // The add dialog shows an empty title and two buttons.
    EXPECT_EQ(script.title, "");
    EXPECT_EQ(script.numButtons, 2);
    EXPECT_EQ(programNames(), juce::StringArray("Default", "Bright mix"));
    EXPECT_EQ(editor->programsBox.getText(), "Bright mix");
    EXPECT_TRUE(editor->deleteButton.isEnabled());
}

struct NameCase
{
    const char* typed;
    const char* button;
    const char* saved; // nullptr: nothing saved
};

class AddDialog : public HeaderDialogs, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(AddDialog, SavesOnlyALegalNonEmptyNameAfterOK)
{
    DialogScript script(typeAndPress(GetParam().typed, GetParam().button));
    editor->buttonClicked(&editor->addButton);
    ASSERT_TRUE(script.seen);
    if (GetParam().saved == nullptr)
        EXPECT_EQ(programNames(), juce::StringArray("Default"));
    else
        EXPECT_EQ(programNames(), juce::StringArray("Default", GetParam().saved));
}

// Cancel saves nothing, and neither does an empty name or one made only of the characters
// /:*?<>|"\; a mixed name loses those characters, so 'Mix/B: 2' is saved as 'MixB 2'.
INSTANTIATE_TEST_SUITE_P(Names, AddDialog,
                         ::testing::Values(NameCase{"Kept", "Cancel", nullptr}, NameCase{"", "OK", nullptr},
                                           NameCase{"/:*?<>|\"\\", "OK", nullptr},
                                           NameCase{"Mix/B: 2", "OK", "MixB 2"}));

TEST_F(HeaderDialogs, DeleteAsksByNameAndRemovesOnlyAfterYes)
{
    processor->saveProgram("First");
    processor->saveProgram("Second");
    editor->refreshPrograms();
    pumpMessagesFor(20);
    // Two saved programs plus Default; after the refresh, the box shows the last one saved,
    // 'Second'.
    ASSERT_EQ(editor->programsBox.getText(), "Second");

    {
        // The inner scope ends the No script before the second delete starts its own.
        DialogScript no([](juce::AlertWindow& dialog) { press(dialog, "No"); });
        editor->buttonClicked(&editor->deleteButton);
        ASSERT_TRUE(no.seen);
        EXPECT_EQ(programNames().size(), 3);
    }

    DialogScript yes([](juce::AlertWindow& dialog) { press(dialog, "Yes"); });
    editor->buttonClicked(&editor->deleteButton);
    ASSERT_TRUE(yes.seen);
    EXPECT_EQ(yes.numButtons, 2);
    EXPECT_EQ(programNames(), juce::StringArray("Default", "First"));
    // Deleting also removes the program's XML file from disk.
    EXPECT_FALSE(processor->getProgramDirectory().getChildFile("Second.xml").exists());
    // The box follows the program the processor made current, and so does the delete button.
    EXPECT_EQ(editor->programsBox.getSelectedItemIndex(), processor->getCurrentProgram());
    EXPECT_EQ(editor->deleteButton.isEnabled(), processor->getCurrentProgram() != 0);
}

TEST_F(HeaderDialogs, AboutShowsTheProductLineAndCloses)
{
    DialogScript script([](juce::AlertWindow& dialog) { press(dialog, "OK"); });
    editor->buttonClicked(&editor->helpButton);
    ASSERT_TRUE(script.seen);
    EXPECT_EQ(script.title, "---- About ----");
    EXPECT_EQ(script.numButtons, 1);
}

TEST_F(HeaderDialogs, ParameterNotificationsKeepArrivingWhileADialogIsOpen)
{
    auto* level = processor->getParameter("level");
    CountingListener counter;
    level->addListener(&counter);
    DialogScript script(
        [&](juce::AlertWindow& dialog)
        {
            // counter.calls of at least 1 shows that the change reached its listener while the
            // dialog's modal loop ran.
            level->setValue(0.25f); // host automation while the dialog is open
            // OK is pressed 200 ms later, so the modal loop keeps dispatching queued messages in
            // the meantime.
            juce::Timer::callAfterDelay(200, [&dialog] { press(dialog, "OK"); });
        });
    editor->buttonClicked(&editor->helpButton);
    EXPECT_GE(counter.calls, 1);
    level->removeListener(&counter);
}
} // namespace
} // namespace tarvo::test

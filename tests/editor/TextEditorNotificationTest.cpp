/*
 * Checks when and how SingleLineTextEditor notifies its listeners and keeps its juce::Value in
 * step. Notifications are posted to the message loop rather than delivered inside the key or focus
 * handler, so each test first checks that nothing has arrived, then pumps until the expected
 * count. One test deletes the editor from inside a callback and checks that dispatch stops there.
 * Others check the text value both when it is shared and when it is read on its own.
 */
#include "TextEditorFixture.h"

#include <memory>

namespace
{
using tarvo::SingleLineTextEditor;
using tarvo::test::pumpMessagesFor;
using tarvo::test::pumpMessagesUntil;
using tarvo::test::RecordingListener;
using tarvo::test::TextEditorFixture;

using TextEditorNotifications = TextEditorFixture;

TEST_F(TextEditorNotifications, TextChangesArriveLaterNotInsideTheHandler)
{
    RecordingListener listener;
    editor.addListener(&listener);
    // A duplicate registration and a null pointer are both accepted; the duplicate must not cause
    // a second call.
    editor.addListener(&listener);
    editor.addListener(nullptr);

    type("a");
    EXPECT_EQ(listener.textChanges, 0);
    EXPECT_TRUE(pumpMessagesUntil([&] { return listener.textChanges == 1; }));
    pumpMessagesFor(20);
    EXPECT_EQ(listener.textChanges, 1) << "a listener added twice is told once";

    // After removal, no further change reaches the listener.
    editor.removeListener(&listener);
    type("b");
    pumpMessagesFor(20);
    EXPECT_EQ(listener.textChanges, 1);
}

TEST_F(TextEditorNotifications, FocusLossIsPostedWithTheValueUpToDate)
{
    struct ValueReader : SingleLineTextEditor::Listener
    {
        void editorFocusLost(SingleLineTextEditor& e) override { valueSeen = e.getTextValue().toString(); }
        juce::String valueSeen = "<never>";
    } reader;

    editor.addListener(&reader);
    type("xy");
    // Focus loss is called directly; the listener reads the value only when the posted message
    // runs, and by then the value must hold 'xy'.
    editor.focusLost(juce::Component::focusChangedByMouseClick);
    EXPECT_EQ(reader.valueSeen, "<never>");
    EXPECT_TRUE(pumpMessagesUntil([&] { return reader.valueSeen == "xy"; }));
    editor.removeListener(&reader);
}

// Deletes the editor from inside a callback, as a readout closing its field would.
struct DeletingListener : SingleLineTextEditor::Listener
{
    explicit DeletingListener(std::unique_ptr<SingleLineTextEditor>& e)
        : owned(e)
    {
    }
    void editorReturnKeyPressed(SingleLineTextEditor&) override
    {
        ++calls;
        // Destroys the editor while it is dispatching this notification.
        owned.reset();
    }
    std::unique_ptr<SingleLineTextEditor>& owned;
    int calls = 0;
};

TEST(TextEditorListenerDeletion, AListenerMayDeleteTheEditorAndTheRestAreNotCalled)
{
    auto owned = std::make_unique<SingleLineTextEditor>();
    RecordingListener registeredFirst;
    DeletingListener registeredLast(owned);
    owned->addListener(&registeredFirst);
    owned->addListener(&registeredLast);

    // Return is consumed by default; the posted notification reaches the later-registered deleting
    // listener first, and the other listener must not be called once the editor is gone.
    EXPECT_TRUE(owned->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(pumpMessagesUntil([&] { return owned == nullptr; }));
    pumpMessagesFor(20);

    EXPECT_EQ(registeredLast.calls, 1) << "the last registered is called first";
    EXPECT_EQ(registeredFirst.returns, 0);
}

TEST_F(TextEditorNotifications, BoundValueFollowsTheTextBothWays)
{
    juce::Value bound;
    bound.referTo(editor.getTextValue());

    type("abc");
    EXPECT_EQ(bound.toString(), "abc") << "a shared value is updated with every edit";

    // Assigning the shared value from outside updates the editor asynchronously.
    bound = "from outside";
    EXPECT_TRUE(pumpMessagesUntil([&] { return editor.getText() == "from outside"; }));
}

TEST_F(TextEditorNotifications, UnsharedValueCatchesUpWhenAskedFor)
{
    // Even without a shared value, getTextValue must return the text typed so far.
    type("abc");
    EXPECT_EQ(editor.getTextValue().toString(), "abc");
}
} // namespace

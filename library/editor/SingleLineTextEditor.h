#pragma once

#include "editor/SingleLineTextLayout.h"
#include "editor/SingleLineTextSections.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace tarvo
{
/** A one-line editable text field: caret, mouse and keyboard selection,
    clipboard, undo in transactions, an edit menu, input filtering, posted
    change notifications and a bindable value. The text is laid out as one
    fitted line inside the bounds (centred unless told otherwise) and never
    scrolls. Message thread only. */
class SingleLineTextEditor : public juce::Component,
                             public juce::TextInputTarget,
                             public juce::SettableTooltipClient
{
public:
    explicit SingleLineTextEditor(const juce::String& name = {});
    ~SingleLineTextEditor() override;

    /** Told of changes through posted messages, never from inside the event that caused them. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void editorTextChanged(SingleLineTextEditor&) {}
        virtual void editorReturnKeyPressed(SingleLineTextEditor&) {}
        virtual void editorEscapeKeyPressed(SingleLineTextEditor&) {}
        virtual void editorFocusLost(SingleLineTextEditor&) {}
    };

    /** Rewrites typed, pasted and inserted text before it goes in. */
    class InputFilter
    {
    public:
        virtual ~InputFilter() = default;
        virtual juce::String filterNewText(SingleLineTextEditor&, const juce::String& newInput) = 0;
    };

    /** Keeps only the allowed characters (any if empty) and at most maxLength
        characters in the whole text (unlimited if 0 or less). */
    class LengthAndCharacterRestriction : public InputFilter
    {
    public:
        LengthAndCharacterRestriction(int maxLength, const juce::String& allowedCharacters);
        juce::String filterNewText(SingleLineTextEditor&, const juce::String& newInput) override;

    private:
        juce::String allowedCharacters;
        int maxLength;
    };

    // Each undoable edit holds a reference to this editor and works through its private editing
    // primitives.
    class InsertAction;
    class RemoveAction;

    /** Ids of the posted notifications. */
    enum CommandMessageIds
    {
        // Posted with postCommandMessage and turned into listener calls in handleCommandMessage.
        textChangeMessageId = 0x10003001,
        returnKeyMessageId = 0x10003002,
        escapeKeyMessageId = 0x10003003,
        focusLossMessageId = 0x10003004
    };

    /** Ids of the edit menu's items. */
    enum MenuItemIds
    {
        deleteMenuItemId = 0x1002,
        cutMenuItemId = 0x1003,
        copyMenuItemId = 0x1004,
        pasteMenuItemId = 0x1005,
        selectAllMenuItemId = 0x1006,
        undoMenuItemId = 0x1008,
        redoMenuItemId = 0x1009
    };

    //==============================================================================
    void setText(const juce::String& newText, bool sendTextChangeMessage = true);
    juce::String getText() const;
    juce::String getTextInRange(const juce::Range<int>& range) const override;
    // Cached; recomputed after an edit marks it stale.
    int getTotalNumChars() const override;
    bool isEmpty() const;
    void clear();

    /** The font of the whole line; takes effect at the next paint. */
    void setFont(const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return currentFont; }
    // Unlike setFont, it also rewrites every section's font and colour and refreshes the layout
    // and caret.
    void applyFontToAllText(const juce::Font& newFont);

    // Repaints and re-places the caret only when the justification actually changes.
    void setJustification(juce::Justification newJustification);
    juce::Justification getJustificationType() const noexcept { return justification; }

    void setReadOnly(bool shouldBeReadOnly);
    /** True when set read-only or when disabled. */
    bool isReadOnly() const noexcept;
    // Hiding the caret deletes the caret component; showing it recreates one unless the field is
    // read-only.
    void setCaretVisible(bool shouldBeVisible);
    bool isCaretVisible() const noexcept { return caretVisible; }
    void setPopupMenuEnabled(bool shouldBeEnabled) noexcept { popupMenuEnabled = shouldBeEnabled; }
    // When set, gaining focus selects the whole text with the caret at its end.
    void setSelectAllWhenFocused(bool shouldSelectAll) noexcept
    {
        selectAllTextWhenFocused = shouldSelectAll;
    }
    void setTabKeyUsedAsCharacter(bool shouldTabInsertTab) noexcept
    {
        tabKeyUsedAsCharacter = shouldTabInsertTab;
    }
    void setEscapeAndReturnKeysConsumed(bool shouldBeConsumed) noexcept
    {
        consumeEscAndReturnKeys = shouldBeConsumed;
    }
    void setTextToShowWhenEmpty(const juce::String& text, juce::Colour colour);
    // Reported to the platform through getKeyboardType.
    void setKeyboardType(VirtualKeyboardType type) noexcept { keyboardType = type; }

    /** Replaces the filter; the old one is deleted if it was owned. */
    void setInputFilter(InputFilter* newFilter, bool takeOwnership);
    // Installs a new owned LengthAndCharacterRestriction in place of any current filter.
    void setInputRestrictions(int maxTextLength, const juce::String& allowedCharacters = {});

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** The text as a value, brought up to date first; refer another value to it to bind. */
    juce::Value& getTextValue();

    int getCaretPosition() const override { return caretPosition; }
    // Clamped to the text; it also drops any selection.
    void setCaretPosition(int newIndex);
    void moveCaretToEnd();

    /** Character index for a point; y is not used since there is one line. */
    int getTextIndexAt(float x, float y) const;
    int getTextIndexAt(int x, int y) const;

    // A half-open character range; it is empty at the caret when nothing is selected.
    juce::Range<int> getHighlightedRegion() const override { return selection; }
    // Leaves the caret at the range's end.
    void setHighlightedRegion(const juce::Range<int>& newSelection) override;
    void insertTextAtCaret(const juce::String& textToInsert) override;

    bool copyToClipboard();
    bool cutToClipboard();
    bool pasteFromClipboard();
    bool deleteSelection();
    bool selectAll();
    bool undo();
    bool redo();

    int getTextAreaWidth() const;
    int getTextAreaHeight() const;

    //==============================================================================
    // TextInputTarget
    bool isTextInputActive() const override;
    // Stores the ranges and repaints; focus loss clears them.
    void setTemporaryUnderlining(const juce::Array<juce::Range<int>>& underlinedRegions) override;
    // A 2-pixel-wide box at the glyph's left edge, or at the last glyph's right edge for the index
    // just past the text.
    juce::Rectangle<int> getCaretRectangleForCharIndex(int index) const override;
    int getCharIndexForPoint(juce::Point<int> point) const override;
    // One rectangle for the whole range, since the text never wraps.
    juce::RectangleList<int> getTextBounds(juce::Range<int> textRange) const override;
    VirtualKeyboardType getKeyboardType() override { return keyboardType; }

    //==============================================================================
    virtual void addPopupMenuItems(juce::PopupMenu& menuToAddTo, const juce::MouseEvent* mouseClickEvent);
    virtual void performPopupMenuAction(int menuItemId);
    virtual void returnPressed();
    virtual void escapePressed();

    //==============================================================================
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;
    void resized() override;
    void enablementChanged() override;
    void colourChanged() override;
    void lookAndFeelChanged() override;
    void handleCommandMessage(int commandId) override;

private:
    class TextHolderComponent;
    class LookAndFeelStandIn;

    // The selection end a selecting caret move drags. With notDragging, the next selecting move
    // takes whichever end is nearer.
    enum class DragType
    {
        notDragging,
        draggingSelectionStart,
        draggingSelectionEnd
    };

    // Caret placement for a character index: left x, top and height, all zero for an index outside
    // the text.
    struct CharPosition
    {
        float x = 0.0f, top = 0.0f, height = 0.0f;
    };

    // Editing primitives; the undo actions call them without an undo manager.
    void insert(const juce::String& text, int insertIndex, const juce::Font& font, juce::Colour colour,
                juce::UndoManager* um, int caretPositionToMoveTo);
    void remove(juce::Range<int> range, juce::UndoManager* um, int caretPositionToMoveTo);
    // Puts saved sections back at an index without moving the caret or repainting.
    void reinsert(int insertIndex, const std::vector<TextSection>& sectionsToInsert);
    // Marks the cached length, the value text and the layout stale after any storage change.
    void textStorageChanged();

    void newTransaction();
    // Starts a new transaction once the current one holds more than the per-transaction limit.
    void splitTransactionIfLong();
    void textChanged();
    void timerCallbackInternal();
    void restartTransactionTimer();
    void textValueChanged();
    // Copies the text into the value only if an edit marked it stale.
    void updateValueFromText();

    // Clamps, moves and restarts the transaction timer, leaving the selection unchanged.
    void moveCaret(int newCaretPos);
    // Without selecting it collapses the selection at the caret; with selecting it moves whichever
    // end is being dragged.
    void moveCaretTo(int newPosition, bool isSelecting);
    bool moveCaretWithTransaction(int newPosition, bool isSelecting);
    void moveToStartOfLine(bool isSelecting);
    void moveToEndOfLine(bool isSelecting);
    int findWordBreakAfter(int position) const;
    int findWordBreakBefore(int position) const;

    // Brings the mutable layout up to date and returns it.
    const SingleLineTextLayout& getLayout() const;
    CharPosition getCharPosition(int index) const;
    // Repaints full-width bands of the text holder that cover the range.
    void repaintText(juce::Range<int> range);
    // Called by the text holder's paint: the selection highlight first, then the glyphs inside the
    // clip.
    void drawContent(juce::Graphics&);
    void recreateCaret();
    void updateCaretPosition();
    juce::TextEditor& lookAndFeelStandIn();
    bool canPlaceCaretWithMouse() const noexcept;
    void showPopupMenu(const juce::MouseEvent&);

    // Spans the whole editor, runs the transaction timer and hosts the caret as its child.
    std::unique_ptr<TextHolderComponent> textHolder;
    // Hidden child handed to the look and feel in place of a juce::TextEditor.
    std::unique_ptr<LookAndFeelStandIn> standIn;

    bool readOnly = false;
    bool caretVisible = true;
    bool popupMenuEnabled = true;
    bool selectAllTextWhenFocused = false;
    // Set by the timer while the editor holds focus and cleared on focus loss. When set, the
    // destructor gives the focus away first.
    bool wasFocused = false;
    bool tabKeyUsedAsCharacter = false;
    // Set by every storage change and cleared when the text is copied into textValue.
    bool valueTextNeedsUpdating = false;
    bool consumeEscAndReturnKeys = true;

    // Keeps up to 30000 units of undo, but never fewer than 30 transactions.
    juce::UndoManager undoManager{30000, 30};
    std::unique_ptr<juce::CaretComponent> caret;
    juce::Range<int> selection;
    // Approximate millisecond counter reading when the current transaction began.
    juce::uint32 lastTransactionTime = 0;
    juce::Font currentFont{14.0f};
    // Cached length, where -1 means stale. It starts at 0 to match the empty section list.
    mutable int totalNumChars = 0;
    // moveCaret clamps it to [0, length].
    int caretPosition = 0;
    TextSectionList sections;
    juce::String textToShowWhenEmpty;
    juce::Colour colourForTextWhenEmpty;
    // The filter in use; it is either ownedInputFilter's object or one the caller keeps alive.
    InputFilter* inputFilter = nullptr;
    std::unique_ptr<InputFilter> ownedInputFilter;
    // The editor's own reference. A reference count above one means another Value is bound to it.
    juce::Value textValue;
    VirtualKeyboardType keyboardType = TextInputTarget::textKeyboard;
    juce::Justification justification = juce::Justification::centred;
    DragType dragType = DragType::notDragging;
    juce::ListenerList<Listener> listeners;
    juce::Array<juce::Range<int>> underlinedSections;
    // Mutable so const position queries can update it.
    mutable SingleLineTextLayout layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SingleLineTextEditor)
};

/** Inserts text as one undoable step. */
class SingleLineTextEditor::InsertAction : public juce::UndoableAction
{
public:
    InsertAction(SingleLineTextEditor& owner, const juce::String& text, int insertIndex, int oldCaretPos,
                 int newCaretPos, const juce::Font& font, juce::Colour colour);

    bool perform() override;
    bool undo() override;
    // Weighs the action against the undo manager's unit limit.
    int getSizeInUnits() override;

private:
    SingleLineTextEditor& owner;
    // Kept so the insert can be repeated or undone with the same text, font and colour.
    const juce::String text;
    // The caret as it was before the edit and the position requested for after it.
    const int insertIndex, oldCaretPos, newCaretPos;
    const juce::Font font;
    const juce::Colour colour;
};

/** Removes a range of text as one undoable step, keeping the removed sections for undo. */
class SingleLineTextEditor::RemoveAction : public juce::UndoableAction
{
public:
    RemoveAction(SingleLineTextEditor& owner, juce::Range<int> range, int oldCaretPos, int newCaretPos,
                 std::vector<TextSection> removedSections);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

private:
    SingleLineTextEditor& owner;
    const juce::Range<int> range;
    const int oldCaretPos, newCaretPos;
    // Copies of the removed sections taken before the removal, so undo restores their fonts and
    // colours.
    const std::vector<TextSection> removedSections;
};
} // namespace tarvo

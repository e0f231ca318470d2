/*
 * Implements a one-line text field whose text lives in a list of styled sections and is drawn from
 * one fitted layout line. Every edit goes through insert and remove. With an undo manager they
 * wrap themselves in InsertAction or RemoveAction. Without one they change the sections, mark the
 * cached length, value text and layout stale, then move the caret and repaint. A timer on the
 * inner text holder groups edits into undo transactions by pauses. Listeners hear of text, key and
 * focus events only through posted command messages handled in handleCommandMessage.
 */
#include "editor/SingleLineTextEditor.h"

namespace tarvo
{
namespace
{
// Restarted on every caret move, so a tick comes only after this long without one; each tick may
// begin a new undo transaction (see timerCallbackInternal).
constexpr int transactionTimerMs = 350;
// A tick starts a new transaction only when more than this many milliseconds have passed since the
// current one began.
constexpr juce::uint32 transactionPauseMs = 200;
// A transaction holding more actions than this is split before the next action joins it, so one
// undo step covers at most about this many edits.
constexpr int maxActionsPerTransaction = 100;
} // namespace

/** Paints the text, runs the editor's transaction timer and hears changes of
    its text value. Covers the whole editor; clicks go to the editor. */
class SingleLineTextEditor::TextHolderComponent : public juce::Component,
                                                  public juce::Timer,
                                                  public juce::Value::Listener
{
public:
    explicit TextHolderComponent(SingleLineTextEditor& ownerIn)
        : owner(ownerIn)
    {
        setWantsKeyboardFocus(false);
        // The holder takes no clicks itself but lets its children, such as the caret, receive
        // them.
        setInterceptsMouseClicks(false, true);
        setMouseCursor(juce::MouseCursor::ParentCursor);
        // The holder listens to the value on the editor's behalf and removes itself when
        // destroyed.
        owner.textValue.addListener(this);
    }

    ~TextHolderComponent() override { owner.textValue.removeListener(this); }

    void paint(juce::Graphics& g) override { owner.drawContent(g); }
    void timerCallback() override { owner.timerCallbackInternal(); }
    void valueChanged(juce::Value&) override { owner.textValueChanged(); }

private:
    SingleLineTextEditor& owner;
};

/** The framework's text-editor drawing methods take a juce::TextEditor. This
    hidden one stands in for the editor there, with the editor's size, colours,
    read-only state and look and feel (as its child). */
class SingleLineTextEditor::LookAndFeelStandIn : public juce::TextEditor
{
public:
    LookAndFeelStandIn()
    {
        setWantsKeyboardFocus(false);
        setInterceptsMouseClicks(false, false);
        // Hidden from accessibility, so assistive tools see only the editor as a text field.
        setAccessible(false);
    }
};

//==============================================================================
SingleLineTextEditor::SingleLineTextEditor(const juce::String& name)
    : juce::Component(name)
{
    setMouseCursor(juce::MouseCursor::IBeamCursor);

    // The holder must exist before recreateCaret below, which adds the caret as the holder's
    // child.
    textHolder = std::make_unique<TextHolderComponent>(*this);
    addAndMakeVisible(*textHolder);

    standIn = std::make_unique<LookAndFeelStandIn>();
    // Added hidden: it only lends itself to look-and-feel drawing calls and is never shown.
    addChildComponent(*standIn);

    // Opaque only when the background really is: a look and feel with a
    // transparent field background would otherwise leave stale pixels.
    setOpaque(findColour(juce::TextEditor::backgroundColourId).isOpaque());
    setWantsKeyboardFocus(true);
    recreateCaret();
}

SingleLineTextEditor::~SingleLineTextEditor()
{
    // JUCE 7 peers pick their text input target from the focused component,
    // so pending platform text input ends by giving the focus away first.
    if (wasFocused || hasKeyboardFocus(false))
    {
        giveAwayKeyboardFocus();
        if (auto* peer = getPeer())
            peer->refreshTextInputTarget();
    }

    // The caret is a child of the text holder, so it is destroyed first.
    caret.reset();
    textValue.removeListener(textHolder.get());
    // Any value bound through getTextValue keeps its source but no longer shares it with this
    // editor, and the listening holder can then go.
    textValue.referTo(juce::Value());
    textHolder.reset();
}

//==============================================================================
void SingleLineTextEditor::setText(const juce::String& newText, bool sendTextChangeMessage)
{
    // Setting the same text does nothing, which also ends the echo when the bound value reports
    // back the text just set.
    if (newText == getText())
        return;

    textValue = newText;

    // Captured before the removal below, which clamps the caret to 0 as the text empties. Example:
    // caret 3 in "abc" counts as at the end, so after setting "hello" it goes to 5. Caret 1 stays
    // at 1, clamped if the new text is shorter.
    const int oldCaretPosition = caretPosition;
    const bool caretWasAtEnd = oldCaretPosition >= getTotalNumChars();

    // Replaced without an undo manager, and the history is cleared below, so a programmatic set
    // can't be undone piece by piece.
    remove({0, getTotalNumChars()}, nullptr, caretPosition);
    insert(newText, 0, currentFont, findColour(juce::TextEditor::textColourId), nullptr, caretPosition);
    moveCaretTo(caretWasAtEnd ? getTotalNumChars() : oldCaretPosition, false);

    if (sendTextChangeMessage)
        textChanged();

    undoManager.clearUndoHistory();
    repaint();
}

juce::String SingleLineTextEditor::getText() const
{
    return sections.getText();
}

juce::String SingleLineTextEditor::getTextInRange(const juce::Range<int>& range) const
{
    return sections.getTextInRange(range);
}

int SingleLineTextEditor::getTotalNumChars() const
{
    // The count is cached and recomputed only after textStorageChanged marks it stale with -1.
    if (totalNumChars < 0)
        totalNumChars = sections.getTotalNumChars();
    return totalNumChars;
}

bool SingleLineTextEditor::isEmpty() const
{
    return getTotalNumChars() == 0;
}

void SingleLineTextEditor::clear()
{
    // No text-change message is sent. The value is only marked stale, and the undo history is
    // dropped.
    remove({0, getTotalNumChars()}, nullptr, caretPosition);
    undoManager.clearUndoHistory();
}

void SingleLineTextEditor::setFont(const juce::Font& newFont)
{
    // Existing sections keep their stored font; applyFontToAllText rewrites those too.
    currentFont = newFont;
}

void SingleLineTextEditor::applyFontToAllText(const juce::Font& newFont)
{
    currentFont = newFont;
    const auto colour = findColour(juce::TextEditor::textColourId);

    for (auto& section : sections.getSections())
    {
        if (section.getFont() != newFont)
            section.setFont(newFont);
        // Every section also takes the current text colour, so colours stored by earlier inserts
        // are unified.
        section.setColour(colour);
    }

    // Neighbouring sections that now match are merged.
    sections.coalesce();
    layout.invalidate();
    updateCaretPosition();
    repaint();
}

void SingleLineTextEditor::setJustification(juce::Justification newJustification)
{
    if (justification == newJustification)
        return;

    justification = newJustification;
    updateCaretPosition();
    repaint();
}

void SingleLineTextEditor::setReadOnly(bool shouldBeReadOnly)
{
    if (readOnly == shouldBeReadOnly)
        return;

    readOnly = shouldBeReadOnly;
    standIn->setReadOnly(shouldBeReadOnly);
    // A read-only field gets no caret.
    recreateCaret();
    repaint();
}

bool SingleLineTextEditor::isReadOnly() const noexcept
{
    // Disabled counts as read-only. That drops the caret and, through isTextInputActive, turns off
    // platform text input.
    return readOnly || !isEnabled();
}

void SingleLineTextEditor::setCaretVisible(bool shouldBeVisible)
{
    if (caretVisible == shouldBeVisible)
        return;

    caretVisible = shouldBeVisible;
    recreateCaret();
}

void SingleLineTextEditor::setTextToShowWhenEmpty(const juce::String& text, juce::Colour colour)
{
    textToShowWhenEmpty = text;
    colourForTextWhenEmpty = colour;
    repaint();
}

void SingleLineTextEditor::setInputFilter(InputFilter* newFilter, bool takeOwnership)
{
    // Handing over the filter that is already owned keeps it owned.
    if (newFilter != nullptr && ownedInputFilter.get() == newFilter)
        return;

    // When ownership isn't taken, any filter owned before is deleted. The new one must then stay
    // alive while it is set.
    ownedInputFilter.reset(takeOwnership ? newFilter : nullptr);
    inputFilter = newFilter;
}

void SingleLineTextEditor::setInputRestrictions(int maxTextLength, const juce::String& allowedCharacters)
{
    // Each call makes a fresh owned filter, deleting any owned one set before.
    setInputFilter(new LengthAndCharacterRestriction(maxTextLength, allowedCharacters), true);
}

void SingleLineTextEditor::addListener(Listener* listener)
{
    if (listener != nullptr)
        listeners.add(listener);
}

void SingleLineTextEditor::removeListener(Listener* listener)
{
    listeners.remove(listener);
}

juce::Value& SingleLineTextEditor::getTextValue()
{
    // Pending edits are copied into the value before it is handed out.
    updateValueFromText();
    return textValue;
}

void SingleLineTextEditor::updateValueFromText()
{
    // Edits only mark the value stale; this copies the text across once per run of edits.
    if (valueTextNeedsUpdating)
    {
        valueTextNeedsUpdating = false;
        textValue = getText();
    }
}

void SingleLineTextEditor::textValueChanged()
{
    // Only a value sharing its source with another Value carries outside changes; the editor's own
    // reference counts as one.
    if (textValue.getValueSource().getReferenceCount() > 1)
        setText(textValue.getValue().toString(), true);
}

void SingleLineTextEditor::setCaretPosition(int newIndex)
{
    moveCaretTo(newIndex, false);
}

void SingleLineTextEditor::moveCaretToEnd()
{
    moveCaretTo(getTotalNumChars(), false);
}

void SingleLineTextEditor::setHighlightedRegion(const juce::Range<int>& newSelection)
{
    // The plain move leaves an empty range at the start. The selecting move then finds the caret
    // equally far from both ends, drags the end, and yields the range. Example: {2, 6} gives caret
    // 6 and selection [2, 6).
    moveCaretTo(newSelection.getStart(), false);
    moveCaretTo(newSelection.getEnd(), true);
}

int SingleLineTextEditor::getTextAreaWidth() const
{
    // The holder spans the whole editor, so these equal the editor's own width and height.
    return textHolder->getWidth();
}

int SingleLineTextEditor::getTextAreaHeight() const
{
    return textHolder->getHeight();
}

//==============================================================================
void SingleLineTextEditor::insert(const juce::String& text, int insertIndex, const juce::Font& font,
                                  juce::Colour colour, juce::UndoManager* um, int caretPositionToMoveTo)
{
    if (text.isEmpty())
        return;

    if (um != nullptr)
    {
        // The long-transaction check runs before the action joins the current transaction.
        splitTransactionIfLong();
        um->perform(
            new InsertAction(*this, text, insertIndex, caretPosition, caretPositionToMoveTo, font, colour));
        return;
    }

    // Repainted from the insert point to the old end and again to the new end, so both the shifted
    // glyphs and the longer text are redrawn.
    repaintText({insertIndex, getTotalNumChars()});
    // The new section goes in at the section boundary that splitAt makes at insertIndex.
    sections.insert(sections.splitAt(insertIndex), TextSection(text, font, colour));
    sections.coalesce();
    textStorageChanged();
    moveCaretTo(caretPositionToMoveTo, false);
    repaintText({insertIndex, getTotalNumChars()});
}

void SingleLineTextEditor::remove(juce::Range<int> range, juce::UndoManager* um, int caretPositionToMoveTo)
{
    // Clamped to the text, so out-of-range or empty requests do nothing. Example: {3, 10} on
    // "hello" removes [3, 5).
    range = range.getIntersectionWith({0, getTotalNumChars()});
    if (range.isEmpty())
        return;

    if (um != nullptr)
    {
        // Splitting at both ends makes the range cover whole sections. The action keeps copies of
        // them, so undo can reinsert them with their fonts and colours.
        const auto first = static_cast<std::ptrdiff_t>(sections.splitAt(range.getStart()));
        const auto last = static_cast<std::ptrdiff_t>(sections.splitAt(range.getEnd()));
        const auto& all = sections.getSections();
        std::vector<TextSection> removed(all.begin() + first, all.begin() + last);

        splitTransactionIfLong();
        um->perform(new RemoveAction(*this, range, caretPosition, caretPositionToMoveTo, std::move(removed)));
        return;
    }

    sections.remove(range);
    sections.coalesce();
    textStorageChanged();
    moveCaretTo(caretPositionToMoveTo, false);
    // The repaint range is at least one character wide, so removing everything or the tail still
    // repaints. An end at or past the text makes repaintText go to full height.
    repaintText({range.getStart(), juce::jmax(range.getStart() + 1, getTotalNumChars())});
}

void SingleLineTextEditor::reinsert(int insertIndex, const std::vector<TextSection>& sectionsToInsert)
{
    // Saved sections come back with their stored fonts and colours; no caret move or repaint
    // happens here.
    sections.insert(sections.splitAt(insertIndex), sectionsToInsert);
    sections.coalesce();
    textStorageChanged();
}

void SingleLineTextEditor::textStorageChanged()
{
    // -1 marks the cached length stale; the value text and layout are refreshed lazily too.
    totalNumChars = -1;
    valueTextNeedsUpdating = true;
    layout.invalidate();
}

//==============================================================================
void SingleLineTextEditor::newTransaction()
{
    // Timestamped so the timer measures the pause from here.
    lastTransactionTime = juce::Time::getApproximateMillisecondCounter();
    undoManager.beginNewTransaction();
}

void SingleLineTextEditor::splitTransactionIfLong()
{
    if (undoManager.getNumActionsInCurrentTransaction() > maxActionsPerTransaction)
        newTransaction();
}

void SingleLineTextEditor::restartTransactionTimer()
{
    // startTimer on a running timer restarts it. Ticks therefore come 350 ms after the latest
    // caret move and repeat until focusLost stops them.
    textHolder->startTimer(transactionTimerMs);
}

void SingleLineTextEditor::timerCallbackInternal()
{
    // Records that the field really held focus, for the destructor's cleanup.
    if (hasKeyboardFocus(false) && !isCurrentlyBlockedByAnotherModalComponent())
        wasFocused = true;

    // Example: for a transaction begun at 1000 ms, a tick at 1350 ms starts a new one, since 1350
    // > 1200. A pause in typing therefore ends an undo step.
    if (juce::Time::getApproximateMillisecondCounter() > lastTransactionTime + transactionPauseMs)
        newTransaction();
}

void SingleLineTextEditor::textChanged()
{
    // Nothing is posted when nobody listens.
    if (!listeners.isEmpty())
        postCommandMessage(textChangeMessageId);

    // A bound value is updated at once and the pending flag cleared; an unbound one waits for
    // getTextValue or focus loss.
    if (textValue.getValueSource().getReferenceCount() > 1)
    {
        valueTextNeedsUpdating = false;
        textValue = getText();
    }
}

void SingleLineTextEditor::returnPressed()
{
    postCommandMessage(returnKeyMessageId);
}

void SingleLineTextEditor::escapePressed()
{
    postCommandMessage(escapeKeyMessageId);
}

void SingleLineTextEditor::handleCommandMessage(int commandId)
{
    // Stops calling further listeners if one of them deletes the editor.
    const juce::Component::BailOutChecker checker(this);

    switch (commandId)
    {
    case textChangeMessageId:
        listeners.callChecked(checker, [this](Listener& l) { l.editorTextChanged(*this); });
        break;
    case returnKeyMessageId:
        listeners.callChecked(checker, [this](Listener& l) { l.editorReturnKeyPressed(*this); });
        break;
    case escapeKeyMessageId:
        listeners.callChecked(checker, [this](Listener& l) { l.editorEscapeKeyPressed(*this); });
        break;
    case focusLossMessageId:
        // Listeners told of focus loss find the value up to date.
        updateValueFromText();
        listeners.callChecked(checker, [this](Listener& l) { l.editorFocusLost(*this); });
        break;
    default:
        break;
    }
}

//==============================================================================
void SingleLineTextEditor::moveCaret(int newCaretPos)
{
    // Clamped to [0, length]. An unchanged position skips the timer restart and the caret update.
    newCaretPos = juce::jlimit(0, getTotalNumChars(), newCaretPos);
    if (newCaretPos == caretPosition)
        return;

    caretPosition = newCaretPos;
    restartTransactionTimer();
    updateCaretPosition();
}

void SingleLineTextEditor::moveCaretTo(int newPosition, bool isSelecting)
{
    if (!isSelecting)
    {
        // A plain move drops the selection: the old highlight is repainted and an empty range sits
        // at the new caret.
        dragType = DragType::notDragging;
        repaintText(selection);
        moveCaret(newPosition);
        selection = juce::Range<int>::emptyRange(caretPosition);
        return;
    }

    moveCaret(newPosition);
    const auto oldSelection = selection;

    if (dragType == DragType::notDragging)
    {
        // A fresh drag takes whichever selection end the moved caret is nearer, and ties go to the
        // end. Example: with selection [2, 5), moving the caret to 1 takes the start and gives [1,
        // 5).
        const bool nearerStart =
            std::abs(caretPosition - selection.getStart()) < std::abs(caretPosition - selection.getEnd());
        dragType = nearerStart ? DragType::draggingSelectionStart : DragType::draggingSelectionEnd;
    }

    if (dragType == DragType::draggingSelectionStart)
    {
        // Crossing the other end switches which end is dragged. Example: dragging the start of [1,
        // 5) to 7 switches to the end and gives [5, 7).
        if (caretPosition >= selection.getEnd())
            dragType = DragType::draggingSelectionEnd;
        selection = juce::Range<int>::between(caretPosition, selection.getEnd());
    }
    else
    {
        if (caretPosition < selection.getStart())
            dragType = DragType::draggingSelectionStart;
        selection = juce::Range<int>::between(caretPosition, selection.getStart());
    }

    // The old and new highlight are repainted together so a shrinking selection leaves no stale
    // highlight.
    repaintText(selection.getUnionWith(oldSelection));
}

//==============================================================================
const SingleLineTextLayout& SingleLineTextEditor::getLayout() const
{
    // The layout is mutable so const queries can bring it up to date from the text, current font,
    // bounds and justification.
    layout.update([this] { return getText(); }, currentFont, getLocalBounds().toFloat(), justification);
    return layout;
}

SingleLineTextEditor::CharPosition SingleLineTextEditor::getCharPosition(int index) const
{
    const auto& line = getLayout();
    const int numGlyphs = line.getNumGlyphs();
    CharPosition position;
    position.height = currentFont.getHeight();

    if (numGlyphs == 0)
    {
        // An empty field shows its caret in the middle, whatever the justification.
        position.x = static_cast<float>(getLocalBounds().getX() + getWidth() / 2);
        position.top = 1.0f;
        return position;
    }

    // Glyph indices serve as character indices. The index just past the last glyph maps to that
    // glyph's right edge; any other index gives all zeros.
    if (index >= 0 && index < numGlyphs)
        position.x = line.getLeft(index);
    else if (index == numGlyphs)
        position.x = line.getRight(numGlyphs - 1);
    else
        return {};

    position.top = line.getTop();
    position.height = line.getHeight();
    return position;
}

int SingleLineTextEditor::getTextIndexAt(float x, float) const
{
    const auto& line = getLayout();
    const int numGlyphs = line.getNumGlyphs();

    // Example: with glyph lefts 0, 10 and 20 and the last right edge at 30, x = 35 gives 3, x = 15
    // gives 1 and x = -5 gives 0.
    if (numGlyphs > 0 && x >= line.getRight(numGlyphs - 1))
        return numGlyphs;

    // The caret goes before the glyph that was hit, whichever half of it.
    for (int i = numGlyphs; --i >= 0;)
        if (line.getLeft(i) <= x)
            return i;

    return 0;
}

int SingleLineTextEditor::getTextIndexAt(int x, int y) const
{
    return getTextIndexAt(static_cast<float>(x), static_cast<float>(y));
}

juce::Rectangle<int> SingleLineTextEditor::getCaretRectangleForCharIndex(int index) const
{
    const auto position = getCharPosition(index);
    // The caret box is 2 pixels wide. An index outside the text gives a box at 0, 0 with zero
    // height.
    return {juce::roundToInt(position.x), juce::roundToInt(position.top), 2,
            juce::roundToInt(position.height)};
}

int SingleLineTextEditor::getCharIndexForPoint(juce::Point<int> point) const
{
    return getTextIndexAt(point.x, point.y);
}

juce::RectangleList<int> SingleLineTextEditor::getTextBounds(juce::Range<int> textRange) const
{
    juce::RectangleList<int> bounds;
    if (textRange.isEmpty())
        return bounds;

    const auto start = getCharPosition(textRange.getStart());
    const auto end = getCharPosition(textRange.getEnd());
    // One rectangle suffices on a single line: from the start's x to the end's x, at the start's
    // top and height.
    bounds.add(juce::Rectangle<float>(start.x, start.top, end.x - start.x, start.height)
                   .getSmallestIntegerContainer());
    return bounds;
}

bool SingleLineTextEditor::isTextInputActive() const
{
    return !isReadOnly();
}

void SingleLineTextEditor::setTemporaryUnderlining(const juce::Array<juce::Range<int>>& underlinedRegions)
{
    // Stored for platform text composition and cleared on focus loss.
    underlinedSections = underlinedRegions;
    repaint();
}

void SingleLineTextEditor::repaintText(juce::Range<int> range)
{
    if (range.isEmpty())
        return;

    const auto start = getCharPosition(range.getStart());
    // Full-width bands are repainted down to twice the line height below the end's top, or to the
    // holder's bottom when the range reaches the text's end.
    float bottom = static_cast<float>(textHolder->getHeight());

    if (range.getEnd() < getTotalNumChars())
    {
        const auto end = getCharPosition(range.getEnd());
        bottom = end.top + end.height * 2.0f;
    }

    const int top = static_cast<int>(std::floor(start.top));
    textHolder->repaint(0, top, textHolder->getWidth(), static_cast<int>(std::ceil(bottom)) - top);
}

//==============================================================================
void SingleLineTextEditor::paint(juce::Graphics& g)
{
    getLookAndFeel().fillTextEditorBackground(g, getWidth(), getHeight(), *standIn);
}

void SingleLineTextEditor::paintOverChildren(juce::Graphics& g)
{
    // The placeholder shows only when the field is empty and unfocused, using the line's font and
    // justification.
    if (textToShowWhenEmpty.isNotEmpty() && !hasKeyboardFocus(false) && getTotalNumChars() == 0)
    {
        g.setColour(colourForTextWhenEmpty);
        g.setFont(currentFont);
        g.drawText(textToShowWhenEmpty, 0, 0, getWidth(), getHeight(), justification, true);
    }

    // Drawn over the children so text and caret never cover the outline.
    getLookAndFeel().drawTextEditorOutline(g, getWidth(), getHeight(), *standIn);
}

void SingleLineTextEditor::drawContent(juce::Graphics& g)
{
    const auto& line = getLayout();
    const auto textColour = findColour(juce::TextEditor::textColourId);
    const auto selectedColour = findColour(juce::TextEditor::highlightedTextColourId);

    if (!selection.isEmpty())
    {
        const auto highlight = findColour(juce::TextEditor::highlightColourId);
        // The highlight is half as strong when neither the editor nor a child has focus.
        g.setColour(highlight.withMultipliedAlpha(hasKeyboardFocus(true) ? 1.0f : 0.5f));

        const auto start = getCharPosition(selection.getStart());
        const auto end = getCharPosition(selection.getEnd());
        // A zero-width span, as from an out-of-range index, paints nothing.
        if (end.x - start.x > 0.0f)
            g.fillRect(juce::Rectangle<float>(start.x, start.top, end.x - start.x, start.height));
    }

    const auto clip = g.getClipBounds().toFloat();
    bool colourIsSelected = false;
    g.setColour(textColour);

    for (int i = 0; i < line.getNumGlyphs(); ++i)
    {
        // Glyphs wholly outside the clip's horizontal span are skipped.
        if (line.getRight(i) < clip.getX() || line.getLeft(i) > clip.getRight())
            continue;

        const bool selected = selection.contains(i);
        // The colour is switched only where the selection state changes along the line.
        if (selected != colourIsSelected)
        {
            colourIsSelected = selected;
            g.setColour(selected ? selectedColour : textColour);
        }
        line.drawGlyph(g, i);
    }
}

void SingleLineTextEditor::resized()
{
    textHolder->setBounds(getLocalBounds());
    standIn->setBounds(getLocalBounds());
    updateCaretPosition();
}

void SingleLineTextEditor::enablementChanged()
{
    // Enabling or disabling changes read-only state, so the caret is rebuilt or dropped.
    recreateCaret();
    repaint();
}

void SingleLineTextEditor::colourChanged()
{
    setOpaque(findColour(juce::TextEditor::backgroundColourId).isOpaque());

    for (const int id : {juce::TextEditor::backgroundColourId, juce::TextEditor::textColourId,
                         juce::TextEditor::highlightColourId, juce::TextEditor::highlightedTextColourId,
                         juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                         juce::TextEditor::shadowColourId})
    {
        if (isColourSpecified(id))
            standIn->setColour(id, findColour(id));
        else
            standIn->removeColour(id);
    }

    repaint();
}

void SingleLineTextEditor::lookAndFeelChanged()
{
    // Dropped first because recreateCaret builds a caret only when none exists; the new look and
    // feel's caret thus replaces the old one.
    caret.reset();
    recreateCaret();
    setOpaque(findColour(juce::TextEditor::backgroundColourId).isOpaque());
    layout.invalidate();
    repaint();
}

void SingleLineTextEditor::recreateCaret()
{
    if (!caretVisible || isReadOnly())
    {
        caret.reset();
        return;
    }

    if (caret == nullptr)
    {
        // The caret lives in the text holder so it draws above the text. It is added hidden and
        // placed at once.
        caret.reset(getLookAndFeel().createCaretComponent(this));
        textHolder->addChildComponent(caret.get());
        updateCaretPosition();
    }
}

void SingleLineTextEditor::updateCaretPosition()
{
    if (caret != nullptr)
        caret->setCaretPosition(getCaretRectangle());
}

//==============================================================================
void SingleLineTextEditor::focusGained(FocusChangeType)
{
    // Each focus session starts its own undo transaction.
    newTransaction();

    if (selectAllTextWhenFocused)
    {
        // Selects from 0 to the end, leaving the caret at the end.
        moveCaretTo(0, false);
        moveCaretTo(getTotalNumChars(), true);
    }

    repaint();
    updateCaretPosition();

    // The peer asks isTextInputActive, so a read-only field gets no text input.
    if (auto* peer = getPeer())
        peer->refreshTextInputTarget();
}

void SingleLineTextEditor::focusLost(FocusChangeType)
{
    newTransaction();
    wasFocused = false;
    // Stopping the timer also stops wasFocused from being set again.
    textHolder->stopTimer();
    underlinedSections.clear();

    if (auto* peer = getPeer())
        peer->refreshTextInputTarget();

    updateCaretPosition();
    // Posted, so listeners hear of the loss only after focusLost returns.
    postCommandMessage(focusLossMessageId);
    repaint();
}
} // namespace tarvo

/*
 * Shows a BlindTest model in three views: set-up, running and verdict. Button clicks and key
 * presses call the model and then refresh(). refresh() works out the view from the model's state,
 * leaves only that view's children visible, and sets the title, line and mapping strings that
 * paint() draws. The TableModel reads the model's result directly to list the ABX trials. Hooks
 * let the editor load and save settings, report loudness matching, take copied text and hear that
 * Back was pressed; each hook is checked for emptiness before use.
 */
#include "BlindTestPanel.h"

#include <cmath>

using cambrel::BlindMode;
using cambrel::Choice;
using cambrel::Source;

namespace
{
constexpr int rowHeight = 14;
// The title's box; paint() narrows it in the verdict view so it stays clear of the top-right
// buttons.
const juce::Rectangle<int> titleArea{6, 2, 200, 20};

juce::String nameOf(Source source)
{
    return source == Source::a ? "A" : "B";
}

juce::String capitalised(const std::string& text)
{
    const juce::String s(text);
    // Upper-cases only the first character, e.g. "you can tell them apart" becomes "You can tell
    // them apart".
    return s.substring(0, 1).toUpperCase() + s.substring(1);
}

/** p as a listener reads it: three decimals, and a bound below them. */
juce::String pText(double p)
{
    // For example, 0.0384 shows as "p = 0.038", and anything under 0.001 shows as the bound.
    return p < 0.001 ? juce::String("p < 0.001") : "p = " + juce::String(p, 3);
}

/** The trial table's columns: trial, X, answer, right, plays of A, B and X, seconds. */
constexpr int columnX[] = {2, 40, 76, 124, 176, 226, 276, 326};
// Each title is drawn at the same x as its column in columnX.
const char* const columnTitles[] = {"Trial", "X", "Answer", "Right", "A", "B", "X plays", "Seconds"};
constexpr int columns = 8;

juce::StringArray cellsOf(int index, const cambrel::AbxTrial& trial)
{
    // Rows are stored from 0 but numbered from 1. An unanswered trial shows "-" as its answer and
    // "no" under Right.
    return {juce::String(index + 1),
            nameOf(trial.x),
            trial.answer ? nameOf(*trial.answer) : juce::String("-"),
            trial.right() ? "yes" : "no",
            juce::String(trial.playsOfA),
            juce::String(trial.playsOfB),
            juce::String(trial.playsOfX),
            juce::String(trial.seconds, 1)};
}
} // namespace

/** The ABX trials of the result, one row each. */
class BlindTestPanel::TableModel : public juce::ListBoxModel
{
public:
    explicit TableModel(cambrel::BlindTest& m)
        : model(m)
    {
    }

    int getNumRows() override
    {
        const auto& result = model.result();
        // With no result yet, the list has no rows.
        return result ? static_cast<int>(result->abxTrials.size()) : 0;
    }

    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool) override
    {
        const auto& result = model.result();
        // The list box may ask for rows beyond the data after the result changes, so out-of-range
        // rows draw nothing.
        if (!result || row < 0 || row >= static_cast<int>(result->abxTrials.size()))
            return;
        const auto& trial = result->abxTrials[static_cast<size_t>(row)];
        const auto cells = cellsOf(row, trial);
        // Wrong answers are drawn at 60% alpha so the right ones stand out.
        g.setColour(textColour.withMultipliedAlpha(trial.right() ? 1.0f : 0.6f));
        g.setFont(juce::Font(12.0f));
        for (int c = 0; c < columns; ++c)
        {
            // Each column ends where the next begins, less a 2-pixel gap, and the last runs to the
            // row's width. For example, column 0 spans x 2 to 40 and gets 36 pixels.
            const int right = c + 1 < columns ? columnX[c + 1] : width;
            g.drawText(cells[c], juce::Rectangle<int>(columnX[c], 0, right - columnX[c] - 2, height),
                       juce::Justification::centredLeft, false);
        }
    }

    // Set by the panel's paint() from the look-and-feel's label colour.
    juce::Colour textColour{juce::Colours::white};

private:
    cambrel::BlindTest& model;
};

BlindTestPanel::BlindTestPanel(cambrel::BlindTest& m, Hooks h)
    : model(m)
    , hooks(std::move(h))
    , tableModel(std::make_unique<TableModel>(m))
{
    setOpaque(true);
    setWantsKeyboardFocus(true);
    // Clicks leave the keyboard focus with the panel, so the keys keep working.
    for (auto* button : {&abxButton, &blindAbButton, &fewerButton, &moreButton, &startButton, &playA, &playB,
                         &playX, &playOne, &playTwo, &answerA, &answerB, &preferOne, &preferTwo, &copyButton,
                         &againButton, &backButton})
    {
        button->setWantsKeyboardFocus(false);
        button->addListener(this);
        // Every button starts hidden; showOnly() decides which ones appear.
        addChildComponent(button);
    }
    abxButton.setTooltip("Each trial: is X A or B?");
    blindAbButton.setTooltip("Which of two unnamed sources do you prefer?");
    trialsLabel.setJustificationType(juce::Justification::centred);
    trialsLabel.setInterceptsMouseClicks(false, false);
    addChildComponent(trialsLabel);
    table.setModel(tableModel.get());
    table.setRowHeight(rowHeight);
    table.setWantsKeyboardFocus(false);
    table.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addChildComponent(table);
    backButton.setVisible(true);
    // Opens on the set-up, which abandons any test the model is running and loads the saved
    // settings.
    showSetUp();
}

BlindTestPanel::~BlindTestPanel()
{
    // tableModel is declared after table, so it is destroyed first; detaching it here keeps the
    // list box from holding a pointer to a destroyed model.
    table.setModel(nullptr);
}

void BlindTestPanel::setChosenSettings(cambrel::BlindTestSettings settings)
{
    // Holds the count to 5..50; for example, pressing "-" at 5 asks for 4 and stays at 5.
    settings.trials = juce::jlimit(cambrel::BlindTestSettings::minTrials,
                                   cambrel::BlindTestSettings::maxTrials, settings.trials);
    chosen = settings;
    // Outside the set-up, the chosen settings are not on screen, so there is nothing to redraw.
    if (currentView == View::setUp)
        refresh();
}

void BlindTestPanel::showSetUp()
{
    // Going back to the set-up ends a test under way, without a result.
    if (model.isRunning())
        model.abandon();
    currentView = View::setUp;
    if (hooks.loadSettings)
        setChosenSettings(hooks.loadSettings());
    refresh();
}

void BlindTestPanel::start()
{
    // The choice is saved before starting, so the next set-up opens with it.
    if (hooks.saveSettings)
        hooks.saveSettings(chosen);
    model.start(chosen);
    refresh();
    if (isShowing())
        grabKeyboardFocus();
}

void BlindTestPanel::close()
{
    model.abandon();
    setVisible(false);
    currentView = View::setUp;
    refresh();
}

void BlindTestPanel::play(Choice choice)
{
    if (model.play(choice))
        refresh();
}

juce::TextButton* BlindTestPanel::buttonFor(Choice choice)
{
    switch (choice)
    {
    case Choice::a:
        return &playA;
    case Choice::b:
        return &playB;
    case Choice::x:
        return &playX;
    case Choice::one:
        return &playOne;
    case Choice::two:
        return &playTwo;
    }
    return nullptr;
}

void BlindTestPanel::showOnly(std::initializer_list<juce::Component*> shown)
{
    for (auto* child : getChildren())
        child->setVisible(std::find(shown.begin(), shown.end(), child) != shown.end());
}

void BlindTestPanel::refresh()
{
    const bool abx = model.mode() == BlindMode::abx;
    // The model's state decides the view, except that a finished result stays hidden behind the
    // set-up after "New test". Otherwise it is shown once a click has set currentView to verdict.
    if (model.isRunning())
        currentView = View::running;
    else if (model.result())
        currentView = currentView == View::setUp ? View::setUp : View::verdict;
    else
        currentView = View::setUp;

    switch (currentView)
    {
    case View::setUp:
    {
        showOnly(
            {&abxButton, &blindAbButton, &fewerButton, &moreButton, &trialsLabel, &startButton, &backButton});
        abxButton.setToggleState(chosen.mode == BlindMode::abx, juce::dontSendNotification);
        blindAbButton.setToggleState(chosen.mode == BlindMode::blindAB, juce::dontSendNotification);
        trialsLabel.setText(juce::String(chosen.trials) + " trials", juce::dontSendNotification);
        const bool trialsCount = chosen.mode == BlindMode::abx;
        // Trial counts only matter in ABX, so "-" and "+" are disabled in blind A/B and at the
        // bounds.
        fewerButton.setEnabled(trialsCount && chosen.trials > cambrel::BlindTestSettings::minTrials);
        moreButton.setEnabled(trialsCount && chosen.trials < cambrel::BlindTestSettings::maxTrials);
        trialsLabel.setEnabled(trialsCount);
        title = "Blind test";
        // An empty matchingIsOn hook reads as matching off.
        const bool matching = hooks.matchingIsOn && hooks.matchingIsOn();
        line = matching ? "Loudness matching is on: A and B play at the same loudness."
                        : "Loudness matching is off: a level difference may give B away.";
        break;
    }
    case View::running:
        if (abx)
        {
            showOnly({&playA, &playB, &playX, &answerA, &answerB, &backButton});
            // currentTrial() counts from 0, so the first trial shows as "Trial 1 of N".
            title = "Trial " + juce::String(model.currentTrial() + 1) + " of " + juce::String(model.trials());
            line = "Keys: A, B, X (or 1, 2, X); space plays the one before.";
        }
        else
        {
            showOnly({&playOne, &playTwo, &preferOne, &preferTwo, &backButton});
            title = "Blind A/B";
            line = "Keys: 1, 2; space plays the one before.";
        }
        for (auto choice : {Choice::a, Choice::b, Choice::x, Choice::one, Choice::two})
            buttonFor(choice)->setToggleState(model.nowPlaying() == choice, juce::dontSendNotification);
        break;
    case View::verdict:
    {
        // The verdict view is only reached while the model has a result, so dereferencing it here
        // is guarded by the view choice above.
        const auto& result = *model.result();
        if (result.mode == BlindMode::abx)
        {
            showOnly({&table, &copyButton, &againButton, &backButton});
            title = juce::String(result.right) + " of " + juce::String(result.trials) + " right, " +
                    pText(result.p);
            line = capitalised(result.verdict()) + ".";
            // The result may be new, so the list rereads its row count and repaints.
            table.updateContent();
            table.repaint();
        }
        else
        {
            showOnly({&copyButton, &againButton, &backButton});
            title = "Blind A/B";
            line = capitalised(result.verdict()) + ".";
            mapping = "1 was " + nameOf(result.one) + ", 2 was " +
                      nameOf(result.one == Source::a ? Source::b : Source::a);
        }
        break;
    }
    }
    if (currentView != View::verdict)
        mapping.clear();
    layOut();
    repaint();
}

juce::StringArray BlindTestPanel::tableRows() const
{
    juce::StringArray rows;
    // Returns no rows for a blind A/B result or before any result exists.
    if (const auto& result = model.result(); result && result->mode == BlindMode::abx)
        for (size_t i = 0; i < result->abxTrials.size(); ++i)
            rows.add(cellsOf(static_cast<int>(i), result->abxTrials[i]).joinIntoString("\t"));
    return rows;
}

void BlindTestPanel::buttonClicked(juce::Button* button)
{
    auto& settings = chosen;
    if (button == &backButton)
    {
        close();
        if (hooks.closed)
            hooks.closed();
        return;
    }
    if (button == &abxButton || button == &blindAbButton)
        settings.mode = button == &abxButton ? BlindMode::abx : BlindMode::blindAB;
    else if (button == &fewerButton || button == &moreButton)
        setChosenSettings({settings.mode, settings.trials + (button == &moreButton ? 1 : -1)});
    else if (button == &startButton)
        return start();
    else if (button == &againButton)
        return showSetUp();
    else if (button == &copyButton)
    {
        if (!model.result())
            return;
        const juce::String text(model.result()->text());
        // The editor may route the text elsewhere; without a hook it goes straight to the system
        // clipboard.
        if (hooks.copyText)
            hooks.copyText(text);
        else
            juce::SystemClipboard::copyTextToClipboard(text);
        return;
    }
    else if (button == &answerA || button == &answerB)
    {
        model.answer(button == &answerA ? Source::a : Source::b);
        // refresh() falls back to the running view while the model is still running.
        currentView = View::verdict; // shown when this was the last answer
    }
    else if (button == &preferOne || button == &preferTwo)
    {
        model.prefer(button == &preferOne ? Choice::one : Choice::two);
        currentView = View::verdict;
    }
    else
    {
        for (auto choice : {Choice::a, Choice::b, Choice::x, Choice::one, Choice::two})
            if (button == buttonFor(choice))
                return play(choice);
    }
    refresh();
}

bool BlindTestPanel::keyPressed(const juce::KeyPress& key)
{
    // Keys reach the test only while it runs and with no modifier other than Shift held; anything
    // else returns false, which leaves the key to the host.
    if (!model.isRunning() ||
        (key.getModifiers().isAnyModifierKeyDown() && !key.getModifiers().isShiftDown()))
        return false;
    // Falls back to the key code when the key carries no text character, and lower-cases it so
    // Shift+A still plays A.
    const auto typed = key.getTextCharacter() != 0 ? key.getTextCharacter()
                                                   : static_cast<juce::juce_wchar>(key.getKeyCode());
    const auto c = juce::CharacterFunctions::toLowerCase(typed);
    const bool abx = model.mode() == BlindMode::abx;
    if (c == ' ' || key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        // Space is consumed even when there is no earlier choice to go back to.
        if (model.toggle())
            refresh();
        return true;
    }
    if (c == '1' || (abx && c == 'a'))
        return play(abx ? Choice::a : Choice::one), true;
    if (c == '2' || (abx && c == 'b'))
        return play(abx ? Choice::b : Choice::two), true;
    if (abx && c == 'x')
        return play(Choice::x), true;
    return false;
}

void BlindTestPanel::resized()
{
    layOut();
}

void BlindTestPanel::layOut()
{
    // The top-right buttons are placed right to left from the edge. At a width of 400, Back starts
    // at 340, New test at 266 and Copy at 212.
    backButton.setBounds(getWidth() - 60, 2, 56, 20);
    againButton.setBounds(backButton.getX() - 74, 2, 70, 20);
    copyButton.setBounds(againButton.getX() - 54, 2, 50, 20);

    abxButton.setBounds(6, 46, 72, 22);
    blindAbButton.setBounds(82, 46, 80, 22);
    fewerButton.setBounds(190, 46, 22, 22);
    trialsLabel.setBounds(214, 46, 72, 22);
    moreButton.setBounds(288, 46, 22, 22);
    startButton.setBounds(getWidth() - 76, 74, 72, 22);

    // The play and answer sets of both modes share places, since only one mode's set is visible at
    // a time.
    playA.setBounds(6, 26, 56, 32);
    playB.setBounds(66, 26, 56, 32);
    playX.setBounds(126, 26, 56, 32);
    playOne.setBounds(6, 26, 56, 32);
    playTwo.setBounds(66, 26, 56, 32);
    answerA.setBounds(getWidth() - 190, 26, 90, 32);
    answerB.setBounds(getWidth() - 96, 26, 90, 32);
    preferOne.setBounds(answerA.getBounds());
    preferTwo.setBounds(answerB.getBounds());

    table.setBounds(4, 56, getWidth() - 8, getHeight() - 58);
}

void BlindTestPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    const auto text = findColour(juce::Label::textColourId);
    // Rows take the current label colour on every paint, so the list follows the look and feel.
    tableModel->textColour = text;
    table.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, text.withMultipliedAlpha(0.5f));
    g.setColour(text.withMultipliedAlpha(0.4f));
    g.drawRect(getLocalBounds());

    g.setColour(text);
    g.setFont(juce::Font(15.0f));
    // In the verdict the title stops 8 pixels before Copy, 204 pixels at a width of 400.
    g.drawText(title, titleArea.withWidth(currentView == View::verdict ? copyButton.getX() - 8 : 260),
               juce::Justification::centredLeft, true);

    // In the running view the line sits below the 32-pixel play buttons, which start at y 26; in
    // the other views it sits under the title.
    const auto lineTop = currentView == View::running ? 66 : 24;
    g.setFont(juce::Font(12.0f));
    g.setColour(text.withMultipliedAlpha(currentView == View::running ? 0.6f : 1.0f));
    g.drawText(line, juce::Rectangle<int>(6, lineTop, getWidth() - 12, 18), juce::Justification::centredLeft,
               true);

    if (currentView == View::verdict && model.result())
    {
        const auto& result = *model.result();
        g.setColour(text.withMultipliedAlpha(0.6f));
        g.setFont(juce::Font(11.0f));
        if (result.mode == BlindMode::abx)
        {
            // The column titles sit just above the list, which starts at y 56.
            for (int c = 0; c < columns; ++c)
                g.drawText(columnTitles[c], juce::Rectangle<int>(table.getX() + columnX[c], 42, 48, 14),
                           juce::Justification::centredLeft, false);
        }
        else
        {
            g.setColour(text);
            g.setFont(juce::Font(15.0f));
            g.drawText(mapping, juce::Rectangle<int>(6, 50, getWidth() - 12, 22),
                       juce::Justification::centredLeft, false);
        }
    }
}

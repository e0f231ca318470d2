#pragma once

#include "BlindTest.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

/** The blind test's panel, laid over the editor's grid row while open (400 × 100).

    Three views, following the model: the set-up (mode, trial count, whether
    loudness matching is on, Start), the running test (the choices to play,
    the one playing highlighted, and the answer buttons) and the verdict
    (ABX: score, p, the sentence and the trials in a scrolling list, with a
    button that copies the whole result; blind A/B: the preference and what
    1 and 2 were).

    Keys while the panel has the keyboard focus: 1 and 2 play "1" and "2"
    (A and B in ABX), X plays X, A and B play A and B in ABX, and space plays
    the choice before the current one. Every other key is left to the host.
    Message thread only. */
class BlindTestPanel : public juce::Component, private juce::Button::Listener
{
public:
    /** What the panel asks of its editor; each may be empty. */
    struct Hooks
    {
        std::function<cambrel::BlindTestSettings()> loadSettings;
        std::function<void(const cambrel::BlindTestSettings&)> saveSettings;
        std::function<bool()> matchingIsOn;
        /** Takes the result's text for the clipboard; the system clipboard when empty. */
        std::function<void(const juce::String&)> copyText;
        /** The panel was closed by its own Back button. */
        std::function<void()> closed;
    };

    enum class View
    {
        setUp,
        running,
        verdict
    };

    /** model outlives the panel. */
    BlindTestPanel(cambrel::BlindTest& model, Hooks hooks);
    ~BlindTestPanel() override;

    /** Shows the set-up with the settings as last saved. */
    void showSetUp();
    /** Starts a test with the chosen settings, which are saved. */
    void start();
    /** Ends a test under way (without a result) and hides the panel. */
    void close();
    /** Shows what the model is at now. */
    void refresh();

    View view() const noexcept { return currentView; }
    const cambrel::BlindTestSettings& chosenSettings() const noexcept { return chosen; }
    void setChosenSettings(cambrel::BlindTestSettings settings);

    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The title line as drawn: "Blind test", "Trial 3 of 16", "12 of 16 right, p = 0.038"... */
    const juce::String& titleText() const noexcept { return title; }
    /** The line under the title: the matching state, the verdict, or the revealed mapping. */
    const juce::String& lineText() const noexcept { return line; }
    /** Blind A/B's verdict: what "1" and "2" were. */
    const juce::String& mappingText() const noexcept { return mapping; }
    /** The trial table's rows as shown in the list (ABX verdict). */
    juce::StringArray tableRows() const;

    // Set-up.
    juce::TextButton abxButton{"ABX"};
    juce::TextButton blindAbButton{"Blind A/B"};
    juce::TextButton fewerButton{"-"};
    juce::TextButton moreButton{"+"};
    juce::Label trialsLabel;
    juce::TextButton startButton{"Start"};
    // Running.
    juce::TextButton playA{"A"};
    juce::TextButton playB{"B"};
    juce::TextButton playX{"X"};
    juce::TextButton playOne{"1"};
    juce::TextButton playTwo{"2"};
    juce::TextButton answerA{"X is A"};
    juce::TextButton answerB{"X is B"};
    juce::TextButton preferOne{"I prefer 1"};
    juce::TextButton preferTwo{"I prefer 2"};
    // Verdict.
    juce::ListBox table;
    juce::TextButton copyButton{"Copy"};
    juce::TextButton againButton{"New test"};
    // Every view.
    juce::TextButton backButton{"Back"};

private:
    class TableModel;

    void buttonClicked(juce::Button* button) override;
    void play(cambrel::Choice choice);
    void showOnly(std::initializer_list<juce::Component*> shown);
    void layOut();
    juce::TextButton* buttonFor(cambrel::Choice choice);

    cambrel::BlindTest& model;
    Hooks hooks;
    cambrel::BlindTestSettings chosen;
    View currentView = View::setUp;
    juce::String title;
    juce::String line;
    juce::String mapping;
    std::unique_ptr<TableModel> tableModel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BlindTestPanel)
};

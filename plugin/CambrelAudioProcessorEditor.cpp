/*
 * Builds the comparator's window from the processor's parameters: a switch for "ab", a toggle for
 * each other on/off parameter gathered in one shared cell, and a knob otherwise, plus the loudness
 * readout and the blind-test panel laid over the grid. Opening and closing the panel go through
 * openBlindTest and closeBlindTest, which keep the header button's toggle state in step.
 */
#include "CambrelAudioProcessorEditor.h"

#include "BlindTestSettings.h"
#include "CambrelAudioProcessor.h"
#include "editor/Knob.h"
#include "editor/Switch.h"

// Members start in declaration order, so blindTest exists before blindPanel takes it; the panel's
// callbacks load and save settings through the processor, report whether Match is on, and close
// through closeBlindTest.
CambrelAudioProcessorEditor::CambrelAudioProcessorEditor(CambrelAudioProcessor& p)
    : tarvo::TarvoAudioProcessorEditor(p, 100, 100)
    , cambrelProcessor(p)
    , blindTest(p.getBlindPlayback())
    , loudness([&p] { return p.getLoudnessReadings(); }, [&p] { p.resetLoudness(); })
    , blindPanel(blindTest, {[&p] { return cambrel::loadBlindTestSettings(p); },
                             [&p](const cambrel::BlindTestSettings& settings)
                             { cambrel::saveBlindTestSettings(p, settings); },
                             [&p] { return p.parameterIntValue("match") != 0; },
                             {},
                             [this] { closeBlindTest(); }})
{
    for (auto* parameter : p.getPluginParameters())
    {
        tarvo::ParamComponent* component = nullptr;
        // "ab" is tested before isOnOff, so it gets the switch even if it counts as on/off.
        if (parameter->getUid() == "ab")
            component = new tarvo::Switch(parameter);
        else if (parameter->isOnOff())
        {
            // Toggles become children of the shared cell, not the editor, so continue skips the
            // editor's addAndMakeVisible; they still join controls.
            component = new tarvo::Toggle(parameter);
            toggles.addAndMakeVisible(component);
            controls.add(component);
            continue;
        }
        else
            component = new tarvo::Knob(parameter, false);
        addAndMakeVisible(component);
        controls.add(component);
    }
    addAndMakeVisible(toggles);
    addAndMakeVisible(loudness);
    setGridSize(4, 1);

    blindButton.setTooltip("Blind test");
    blindButton.onClick = [this] { isBlindTestOpen() ? closeBlindTest() : openBlindTest(); };
    addAndMakeVisible(blindButton);
    // Added last: it lies over the grid's cells while open.
    addChildComponent(blindPanel);
}

void CambrelAudioProcessorEditor::openBlindTest()
{
    // The panel always opens at its set-up, raised without taking focus until it is on screen.
    blindPanel.showSetUp();
    blindPanel.setVisible(true);
    blindPanel.toFront(false);
    blindButton.setToggleState(true, juce::dontSendNotification);
    if (blindPanel.isShowing())
        blindPanel.grabKeyboardFocus();
}

void CambrelAudioProcessorEditor::closeBlindTest()
{
    // Closing a hidden panel only resets the button.
    if (blindPanel.isVisible())
        blindPanel.close();
    blindButton.setToggleState(false, juce::dontSendNotification);
}

CambrelAudioProcessorEditor::~CambrelAudioProcessorEditor() = default;

void CambrelAudioProcessorEditor::resized()
{
    TarvoAudioProcessorEditor::resized();
    // The parameters are always registered; the checks only keep a foreign processor from crashing.
    toggles.setBounds(getGridArea(0, 0, 1, 1));
    // Three rows of 22 pixels, centred in the cell, in the order of the parameters.
    int row = 0;
    // Rows sit at y = 14, 40 and 66; row advances only for toggles found, so a missing one leaves
    // no gap.
    for (const auto* uid : {"match", "align", "delta"})
        if (auto* toggle = componentForId(uid))
            toggle->setBounds(6, 14 + 26 * row++, toggles.getWidth() - 12, 22);
    if (auto* ab = componentForId("ab"))
        ab->setBounds(getGridArea(1, 0, 1, 1));
    if (auto* level = componentForId("level"))
        level->setBounds(getGridArea(2, 0, 1, 1));
    loudness.setBounds(getGridArea(3, 0, 1, 1));
    blindPanel.setBounds(getFullGridArea());
    // The blind test's button sits left of About; an update notice moves one place further left.
    blindButton.setBounds(helpButton.getBounds().translated(-25, 0));
    updateButton.setBounds(blindButton.getBounds().translated(-25, 0));
}

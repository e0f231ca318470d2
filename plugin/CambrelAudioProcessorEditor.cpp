#include "CambrelAudioProcessorEditor.h"

#include "CambrelAudioProcessor.h"
#include "editor/Knob.h"
#include "editor/Switch.h"

CambrelAudioProcessorEditor::CambrelAudioProcessorEditor(CambrelAudioProcessor& p)
    : tarvo::TarvoAudioProcessorEditor(p, 100, 100)
    , cambrelProcessor(p)
    , blindTest(p.getBlindPlayback())
    , loudness([&p] { return p.getLoudnessReadings(); }, [&p] { p.resetLoudness(); })
{
    for (auto* parameter : p.getPluginParameters())
    {
        tarvo::ParamComponent* component = nullptr;
        if (parameter->isOnOff())
            component = new tarvo::Switch(parameter);
        else
            component = new tarvo::Knob(parameter, false);
        addAndMakeVisible(component);
        controls.add(component);
    }
    addAndMakeVisible(loudness);
    setGridSize(4, 1);
}

CambrelAudioProcessorEditor::~CambrelAudioProcessorEditor() = default;

void CambrelAudioProcessorEditor::resized()
{
    TarvoAudioProcessorEditor::resized();
    // The parameters are always registered; the checks only keep a foreign processor from crashing.
    if (auto* match = componentForId("match"))
        match->setBounds(getGridArea(0, 0, 1, 1));
    if (auto* ab = componentForId("ab"))
        ab->setBounds(getGridArea(1, 0, 1, 1));
    if (auto* level = componentForId("level"))
        level->setBounds(getGridArea(2, 0, 1, 1));
    loudness.setBounds(getGridArea(3, 0, 1, 1));
}

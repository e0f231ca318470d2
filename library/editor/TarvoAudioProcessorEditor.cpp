/*
 * Holds the grid arithmetic of the editor frame and the lookup of parameter components. Cells sit
 * below the header and inside the margin, so every position and size adds headerHeight and inset
 * to whole multiples of the cell size. The constructor sets the look and feel and builds the
 * header before it starts the online checks, and the destructor ends those checks before the
 * header buttons go.
 */
#include "editor/TarvoAudioProcessorEditor.h"

namespace tarvo
{
TarvoAudioProcessorEditor::TarvoAudioProcessorEditor(TarvoProcessor& p, int cellW, int cellH)
    : TarvoAudioProcessorEditorBase(p)
    , processorRef(p)
    , cellWidth(cellW)
    , cellHeight(cellH)
{
    setLookAndFeel(&lookAndFeel.get());
    setUpHeader();
    // Last: either check may call updateReady or newsReady at once.
    updateChecker = std::make_unique<UpdateChecker>(*this);
    newsChecker = std::make_unique<NewsChecker>(*this);
}

TarvoAudioProcessorEditor::~TarvoAudioProcessorEditor()
{
    setLookAndFeel(nullptr);
    // The checks end (and wait for their threads) while the buttons they
    // would show still exist.
    newsChecker.reset();
    updateChecker.reset();
}

void TarvoAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void TarvoAudioProcessorEditor::resized()
{
    TarvoAudioProcessorEditorBase::resized();
    layOutHeader();
}

juce::Rectangle<int> TarvoAudioProcessorEditor::getEditorBounds()
{
    return getLocalBounds();
}

juce::Rectangle<int> TarvoAudioProcessorEditor::getGridArea(int x, int y, int w, int h)
{
    // With 60-pixel cells, cell (1, 2) spanning 2 by 1 lands at (64, 184) and measures 120 by 60.
    return {inset + x * cellWidth, headerHeight + inset + y * cellHeight, w * cellWidth, h * cellHeight};
}

void TarvoAudioProcessorEditor::setGridSize(int x, int y)
{
    // The inverse of getGridArea: a 3 by 2 grid of 60-pixel cells gives a 188 by 188 editor.
    setSize(x * cellWidth + 2 * inset, headerHeight + y * cellHeight + 2 * inset);
}

juce::Rectangle<int> TarvoAudioProcessorEditor::getFullGridArea()
{
    const auto availableWidth = getWidth() - 2 * inset;
    const auto availableHeight = getHeight() - 2 * inset - headerHeight;
    // Integer division truncates toward zero, as the whole-cell rounding wants.
    const auto wholeCells = [](int available, int cell) { return cell > 0 ? available / cell * cell : 0; };
    return {inset, headerHeight + inset, wholeCells(availableWidth, cellWidth),
            wholeCells(availableHeight, cellHeight)};
}

ParamComponent* TarvoAudioProcessorEditor::componentForId(const juce::String& uid)
{
    // A linear search in the order the components were added: components without a parameter are
    // skipped, and when uids repeat the first match wins.
    for (auto* component : controls)
        if (component->getParameter() != nullptr && component->getParameter()->getUid() == uid)
            return component;
    return nullptr;
}

ParamComponent* TarvoAudioProcessorEditor::componentForParam(const Parameter& parameter)
{
    return componentForId(parameter.getUid());
}
} // namespace tarvo

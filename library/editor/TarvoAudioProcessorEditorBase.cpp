/*
 * Builds the editor base with its input-flow helper, which lives exactly as long as the editor,
 * and manages the optional resize corner. A second addResizeCorner call does nothing, and the
 * corner's presence is what turns on recording the editor's size in the processor state.
 */
#include "editor/TarvoAudioProcessorEditorBase.h"

#include "editor/StrandedInput.h"

namespace tarvo
{
TarvoAudioProcessorEditorBase::TarvoAudioProcessorEditorBase(TarvoProcessor& p)
    : juce::AudioProcessorEditor(p)
    , tarvoProcessor(p)
    , inputFlow(keepInputFlowing())
{
}

TarvoAudioProcessorEditorBase::~TarvoAudioProcessorEditorBase() = default;

void TarvoAudioProcessorEditorBase::addResizeCorner()
{
    if (resizer != nullptr)
        return;
    resizer = std::make_unique<juce::ResizableCornerComponent>(this, &resizeLimits);
    addAndMakeVisible(*resizer);
    // Runs the layout at once, so the new corner gets its bounds and the current size is recorded
    // straight away.
    resized();
}

void TarvoAudioProcessorEditorBase::resized()
{
    if (resizer == nullptr)
        return;

    // The corner is 15 pixels square, or smaller when the editor is, and is pinned to the
    // bottom-right.
    const auto width = juce::jmin(getWidth(), 15);
    const auto height = juce::jmin(getHeight(), 15);
    resizer->setBounds(getWidth() - width, getHeight() - height, width, height);

    // Each call with a corner writes both properties; without a corner nothing is stored.
    auto state = tarvoProcessor.getStateTree();
    state.setProperty("width", getWidth(), nullptr);
    state.setProperty("height", getHeight(), nullptr);
}
} // namespace tarvo

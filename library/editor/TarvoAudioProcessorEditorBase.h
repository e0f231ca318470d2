#pragma once

#include "processor/TarvoProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace tarvo
{
/** The thin layer on the framework's editor: keeps the processor and an
    optional resize corner; while a corner exists, the editor's size is
    recorded in the processor's state ("width" and "height"). */
class TarvoAudioProcessorEditorBase : public juce::AudioProcessorEditor
{
public:
    explicit TarvoAudioProcessorEditorBase(TarvoProcessor& processor);
    ~TarvoAudioProcessorEditorBase() override;

    void resized() override;

    /** Adds the resize corner, limited by resizeLimits. Nothing in the
        product's editor calls it; it is there for resizable editors. */
    void addResizeCorner();
    juce::ResizableCornerComponent* getResizeCorner() const noexcept { return resizer.get(); }

protected:
    juce::ComponentBoundsConstrainer resizeLimits;
    TarvoProcessor& tarvoProcessor;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;

private:
    std::unique_ptr<juce::Timer> inputFlow; // message thread only
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TarvoAudioProcessorEditorBase)
};
} // namespace tarvo

#include "vst2/EditorRepaints.h"

namespace tarvo::vst2
{
namespace
{
/** Hands the editor's changed areas to its window at about the display's
    rate; where the vertical blank does it too, the second finds nothing left. */
class RepaintFlusher : public juce::Timer
{
public:
    explicit RepaintFlusher(juce::Component& e)
        : editor(e)
    {
        startTimerHz(60);
    }

private:
    void timerCallback() override
    {
        if (auto* peer = editor.getPeer())
            peer->performAnyPendingRepaintsNow();
    }

    juce::Component& editor;
};
} // namespace

std::unique_ptr<juce::Timer> keepEditorRepainted(juce::Component& editor)
{
    return std::make_unique<RepaintFlusher>(editor);
}
} // namespace tarvo::vst2

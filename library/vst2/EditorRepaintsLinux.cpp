#include "vst2/EditorRepaints.h"

namespace tarvo::vst2
{
std::unique_ptr<juce::Timer> keepEditorRepainted(juce::Component&)
{
    // JUCE's X11 windows repaint on a timer of their own.
    return nullptr;
}
} // namespace tarvo::vst2

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace tarvo::vst2
{
/** Keeps an open editor's window drawn after every change while the returned
    object lives (EditorRepaints<Platform>.cpp). On Windows JUCE hands the
    changed areas to the window only at the display's vertical blank, which
    it learns from DXGI; where DXGI knows no output for the window's monitor
    (under Wine, in some remote sessions) the areas would wait until the
    window is covered and uncovered. Null where the system's own pacing is
    enough. Make and destroy it on the message thread, before the editor goes. */
std::unique_ptr<juce::Timer> keepEditorRepainted(juce::Component& editor);
} // namespace tarvo::vst2

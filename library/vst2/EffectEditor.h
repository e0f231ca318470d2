#pragma once

#include "vst2/ClientMessageThread.h"
#include "vst2/Vst2Abi.h"

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace tarvo::vst2
{
/** The editor side of one plug-in instance: the editor opcodes of a host,
    answered with the processor's juce::AudioProcessorEditor placed inside
    the host's window (an X11 window on Linux, an HWND on Windows).

    Threads: every call comes from the host's GUI thread and borrows JUCE's
    message-thread role from our ClientMessageThread for its duration, so the
    editor is built, shown and destroyed on the message thread; between the
    host's calls JUCE's loop runs (timers, repaints, window events, parameter
    updates, dialogs): on Linux on our own thread, on Windows in the host's
    GUI thread's message loop. Idle calls are therefore not needed and cost
    nothing. */
class EffectEditor : private juce::ComponentListener
{
public:
    /** sizeWindow asks the host to resize its window; called on the message thread. */
    EffectEditor(juce::AudioProcessor& processor, ClientMessageThread& messageThread,
                 std::function<void(int width, int height)> sizeWindow);
    ~EffectEditor() override;

    /** editGetRect: the editor's bounds, valid while this object lives; null without an editor. */
    Rect* getRect();
    /** editOpen: parentWindow is the host's X11 window id or HWND. */
    bool open(void* parentWindow);
    /** editClose. */
    void close();
    /** editIdle: nothing to do, JUCE's loop keeps the editor running. */
    void idle() {}
    /** editKeyDown: a key the host forwards; true when a text field of the editor took it. */
    bool keyDown(int character);

    bool isOpen() const noexcept { return opened; }

private:
    juce::AudioProcessorEditor* createIfNeeded();
    void destroyEditor();
    void componentMovedOrResized(juce::Component&, bool wasMoved, bool wasResized) override;

    juce::AudioProcessor& processor;
    ClientMessageThread& messageThread;
    const std::function<void(int, int)> sizeWindow;

    // Touched only while holding the message-thread role.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::Timer> repaints; // while the editor is on the host's window
    Rect rect{};
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE(EffectEditor)
};
} // namespace tarvo::vst2

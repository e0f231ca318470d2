#include "vst2/EffectEditor.h"

#include "vst2/EditorRepaints.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvo::vst2
{
namespace
{
constexpr int keyCallTimeoutMs = 100;
constexpr int closeCallTimeoutMs = 200;

/** The key a host forwards as a character, as JUCE's components expect it. */
juce::KeyPress keyForCharacter(int character)
{
    switch (character)
    {
    case 8:
        return juce::KeyPress(juce::KeyPress::backspaceKey);
    case 9:
        return juce::KeyPress(juce::KeyPress::tabKey);
    case 13:
        return juce::KeyPress(juce::KeyPress::returnKey);
    case 27:
        return juce::KeyPress(juce::KeyPress::escapeKey);
    case 127:
        return juce::KeyPress(juce::KeyPress::deleteKey);
    default:
        return juce::KeyPress(character, juce::ModifierKeys(), static_cast<juce::juce_wchar>(character));
    }
}

bool displayIsAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

EffectEditor::EffectEditor(juce::AudioProcessor& p, ClientMessageThread& thread,
                           std::function<void(int, int)> sizeWindowFunction)
    : processor(p)
    , messageThread(thread)
    , sizeWindow(std::move(sizeWindowFunction))
{
}

EffectEditor::~EffectEditor()
{
    close();
}

juce::AudioProcessorEditor* EffectEditor::createIfNeeded()
{
    if (editor == nullptr && processor.hasEditor())
    {
        editor.reset(processor.createEditorIfNeeded());
        if (editor != nullptr)
            editor->addComponentListener(this);
    }
    return editor.get();
}

Rect* EffectEditor::getRect()
{
    const ClientMessageThread::ScopedHostCall call(messageThread);
    auto* e = createIfNeeded();
    if (e == nullptr)
        return nullptr;
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(juce::jlimit(0, 32767, e->getHeight()));
    rect.right = static_cast<int16_t>(juce::jlimit(0, 32767, e->getWidth()));
    return &rect;
}

bool EffectEditor::open(void* parentWindow)
{
    if (parentWindow == nullptr)
        return false;

    const ClientMessageThread::ScopedHostCall call(messageThread);
    // Without a display (no X server on Linux) there is nothing to show the editor on.
    if (!displayIsAvailable())
        return false;
    auto* e = createIfNeeded();
    if (e == nullptr)
        return false;

    if (e->isOnDesktop())
        e->removeFromDesktop();
    e->setTopLeftPosition(0, 0);
    // The native handle is the window to create ours in: on Linux an X11
    // window (ours is reparented into it), on Windows an HWND (ours is its child).
    e->addToDesktop(0, parentWindow);
    e->setVisible(true);
    repaints = keepEditorRepainted(*e);
    opened = true;
    return true;
}

void EffectEditor::close()
{
    {
        // A modal dialog of ours runs its own loop on our thread and keeps the
        // loop busy; closing the editor dismisses it (as Cancel) first.
        const ClientMessageThread::ScopedHostCall call(messageThread, HostCallKind::editor,
                                                       closeCallTimeoutMs);
        if (call.isHeld())
        {
            // On Windows the host's close can come from inside a dialog's own
            // loop on this same thread, which dispatches the host's messages
            // too: the dialog is answered as Cancel now, and its loop ends
            // when this call has returned to it.
            if (auto* modals = juce::ModalComponentManager::getInstanceWithoutCreating())
                modals->cancelAllModalComponents();
            destroyEditor();
            return;
        }
    }
    juce::MessageManager::callAsync(
        []
        {
            if (auto* modals = juce::ModalComponentManager::getInstanceWithoutCreating())
                modals->cancelAllModalComponents();
        });
    const ClientMessageThread::ScopedHostCall call(messageThread);
    destroyEditor();
}

void EffectEditor::destroyEditor()
{
    opened = false;
    repaints.reset();
    if (editor == nullptr)
        return;
    editor->removeComponentListener(this);
    if (editor->isOnDesktop())
        editor->removeFromDesktop();
    editor.reset();
}

bool EffectEditor::keyDown(int character)
{
    if (character <= 0)
        return false;
    const ClientMessageThread::ScopedHostCall call(messageThread, HostCallKind::editor, keyCallTimeoutMs);
    if (!call.isHeld() || editor == nullptr)
        return false;

    // Only a focused component of our editor (a value being typed) takes the
    // key; everything else stays the host's (transport keys and the like).
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || !editor->isParentOf(focused))
        return false;
    return focused->keyPressed(keyForCharacter(character));
}

void EffectEditor::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (wasResized && opened && sizeWindow)
        sizeWindow(component.getWidth(), component.getHeight());
}
} // namespace tarvo::vst2

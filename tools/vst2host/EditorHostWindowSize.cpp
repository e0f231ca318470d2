// What both halves of EditorHostWindow do before they make a window: the
// plug-in must have an editor, and the window's inside gets the size the
// editor asks for, or a host's usual size when it asks for none that fits.

#include "EditorHostWindow.h"

namespace tarvo::vst2host
{
namespace
{
constexpr int fallbackWidth = 400;
constexpr int fallbackHeight = 300;
} // namespace

bool EditorHostWindow::takeEditorSize(HostedEffect& hostedEffect)
{
    if (!hostedEffect.hasFlag(vst2::EffectFlags::hasEditor))
    {
        failure = "the plug-in has no editor";
        return false;
    }
    windowWidth = fallbackWidth;
    windowHeight = fallbackHeight;
    if (const auto rect = hostedEffect.editorRect();
        rect && rect->right > rect->left && rect->bottom > rect->top)
    {
        windowWidth = rect->right - rect->left;
        windowHeight = rect->bottom - rect->top;
    }
    return true;
}
} // namespace tarvo::vst2host

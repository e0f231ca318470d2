#pragma once

#include "HostedEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::vst2host
{
/** The host's side of a plug-in editor: a top-level window whose inside has
    the editor's size, handed to the plug-in through editOpen, resized when
    the plug-in asks, and idled as hosts do from their GUI thread.

    On X11 (EditorHostWindow.cpp) the window id goes to the plug-in, with the
    Display in the value argument, as some hosts do; like a real host it
    installs an X error handler, so an X error is recorded instead of ending
    the process. On Windows (EditorHostWindowWindows.cpp) the plug-in gets the
    window's HWND, and idleFor() runs the thread's message loop, as a Windows
    host's GUI thread does: the plug-in's own windows and messages live on
    that thread. Closing the window (WM_CLOSE) closes the editor first.

    Use it from one thread (on Windows the thread that loaded the plug-in),
    and close it (or let it go) before the effect whose editor it shows. */
class EditorHostWindow
{
public:
    /** Where a window of the plug-in sits inside ours. */
    struct ChildWindow
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    /** On X11, connects to the display named by DISPLAY. */
    EditorHostWindow();
    ~EditorHostWindow();
    EditorHostWindow(const EditorHostWindow&) = delete;
    EditorHostWindow& operator=(const EditorHostWindow&) = delete;

    bool isConnected() const noexcept;

    /** Opens effect's editor in a new window; false with a reason in error(). */
    bool open(HostedEffect& effect);
    /** Closes the editor, then the window. */
    void close();
    bool isOpen() const noexcept { return window != 0; }

    /** Idles the editor and handles the window's events for about the given time. */
    void idleFor(int milliseconds);

    /** The size of the window's inside, where the editor goes. */
    int width() const noexcept { return windowWidth; }
    int height() const noexcept { return windowHeight; }
    /** The X11 window id or the HWND. */
    uintptr_t windowId() const noexcept { return window; }

    /** Windows that the plug-in placed inside ours. */
    int numChildWindows() const;
    std::vector<ChildWindow> childWindows() const;

    /** What the window's inside shows, as 0xRRGGBB per pixel, row by row; empty on failure. */
    std::vector<uint32_t> capture() const;

    const std::string& error() const noexcept { return failure; }
#ifndef _WIN32
    /** X errors reported in this process since the first window was made. */
    int xErrorCount() const noexcept;
#endif

private:
    /** Checks that the plug-in has an editor and sets the window's size
        from it; false with a reason in failure. */
    bool takeEditorSize(HostedEffect& effect);
    void handleEvents();

    void* display = nullptr; // X11: the Display*, kept opaque so users need no X headers
    uintptr_t window = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    HostedEffect* effect = nullptr;
    std::string failure;
};
} // namespace tarvo::vst2host

#pragma once

#include "HostedEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::vst2host
{
/** The host's side of a plug-in editor on X11: a top-level window of the
    editor's size, handed to the plug-in through editOpen (with the Display
    in the value argument, as some hosts do), resized when the plug-in asks,
    and idled as hosts do from their GUI thread. Like a real host it installs
    an X error handler, so an X error is recorded instead of ending the
    process. Use it from one thread, and close it (or let it go) before the
    effect whose editor it shows. */
class EditorHostWindow
{
public:
    /** Connects to the display named by DISPLAY. */
    EditorHostWindow();
    ~EditorHostWindow();
    EditorHostWindow(const EditorHostWindow&) = delete;
    EditorHostWindow& operator=(const EditorHostWindow&) = delete;

    bool isConnected() const noexcept { return display != nullptr; }

    /** Opens effect's editor in a new window; false with a reason in error(). */
    bool open(HostedEffect& effect);
    /** Closes the editor, then the window. */
    void close();
    bool isOpen() const noexcept { return window != 0; }

    /** Idles the editor and handles the window's events for about the given time. */
    void idleFor(int milliseconds);

    int width() const noexcept { return windowWidth; }
    int height() const noexcept { return windowHeight; }
    unsigned long windowId() const noexcept { return window; }

    /** Windows that the plug-in placed inside ours. */
    int numChildWindows() const;

    /** What the window shows, as 0xRRGGBB per pixel, row by row; empty on failure. */
    std::vector<uint32_t> capture() const;

    const std::string& error() const noexcept { return failure; }
    /** X errors reported in this process since the first window was made. */
    int xErrorCount() const noexcept;

private:
    void handleEvents();

    void* display = nullptr; // Display*, kept opaque so users need no X headers
    unsigned long window = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    HostedEffect* effect = nullptr;
    std::string failure;
};
} // namespace tarvo::vst2host

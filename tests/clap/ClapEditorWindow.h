#pragma once

#include "HostedPlugin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cambrel::test
{
/** A CLAP host's side of an embedded editor on X11: a top-level window of the
    editor's size, handed to the plug-in through the GUI extension
    (create, get_size, set_parent, show), and captured from the X server.
    Kept apart so that no test sees the X headers' macros. */
class ClapEditorWindow
{
public:
    ClapEditorWindow();
    ~ClapEditorWindow();
    ClapEditorWindow(const ClapEditorWindow&) = delete;
    ClapEditorWindow& operator=(const ClapEditorWindow&) = delete;

    /** Creates the plug-in's GUI and embeds it; false with a reason in error(). */
    bool open(tarvo::claphost::HostedPlugin& plugin);
    /** Hides and destroys the plug-in's GUI, then the window. */
    void close();

    int width() const noexcept { return windowWidth; }
    int height() const noexcept { return windowHeight; }
    int numChildWindows() const;
    /** What the window shows, as 0xRRGGBB per pixel, row by row. */
    std::vector<uint32_t> capture() const;
    const std::string& error() const noexcept { return failure; }

private:
    void* display = nullptr;
    unsigned long window = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    tarvo::claphost::HostedPlugin* plugin = nullptr;
    std::string failure;
};
} // namespace cambrel::test

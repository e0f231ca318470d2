// A click that an X call outside JUCE's reader took into Xlib's queue, as a
// repaint or a query on the message thread can, reaches the button while the
// editor keeps input flowing; without it the click would wait for the next
// bytes from the X server, which a still mouse never sends.

// JUCE's X11 declarations are only visible with this set before its headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/StrandedInput.h"

#include "WindowTestDisplay.h"
#include "support/MessagePump.h"

#include <chrono>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <thread>

namespace tarvo::test
{
namespace
{
/** A press or release of the first button at (10, 10) of the window, as the X server would report it. */
XEvent buttonEvent(::Display* display, ::Window window, int type)
{
    XEvent event{};
    event.xbutton.type = type;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.subwindow = 0;
    event.xbutton.time = CurrentTime;
    event.xbutton.x = 10;
    event.xbutton.y = 10;
    event.xbutton.button = Button1;
    event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    event.xbutton.same_screen = True;
    return event;
}

TEST(StrandedInput, AClickThatAnXCallTookIntoXlibsQueueReachesTheButton)
{
    if (!testDisplay().isRunning())
        GTEST_SKIP() << testDisplay().error();
    juce::TextButton button("press");
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    button.setBounds(0, 0, 100, 40);
    button.addToDesktop(0);
    button.setVisible(true);
    pumpMessagesFor(200);
    auto* peer = button.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    const auto flowing = keepInputFlowing();

    // Another client sends the click through the server.
    ::Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    for (const int type : {ButtonPress, ButtonRelease})
    {
        auto event = buttonEvent(other, window, type);
        XSendEvent(other, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XSync(other, False);
    XCloseDisplay(other);

    // Once it has reached JUCE's connection, a round trip outside JUCE's reader takes it into Xlib's queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync(display, False);
        queued = XEventsQueued(display, QueuedAlready);
    }
    ASSERT_GE(queued, 2) << "the click did not reach the connection";

    EXPECT_TRUE(pumpMessagesUntil([&] { return clicks == 1; }, 2000)) << "the click stayed in Xlib's queue";
    button.removeFromDesktop();
}
} // namespace
} // namespace tarvo::test

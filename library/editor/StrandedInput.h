#pragma once

#include <juce_events/juce_events.h>
#include <memory>

namespace tarvo
{
/** Keeps input flowing to the process's windows while the returned object
    lives (StrandedInput<Platform>.cpp). On X11 JUCE reads its display's
    events when the connection has bytes to read; an X call made elsewhere (a
    repaint, a query) can take pending events, a click say, into Xlib's own
    queue, where they wait for the next bytes from the server: with a mouse
    held still, for good. The object hands such events to JUCE's reader.
    Null where the system needs no help. Make and destroy it on the message
    thread. */
std::unique_ptr<juce::Timer> keepInputFlowing();
} // namespace tarvo

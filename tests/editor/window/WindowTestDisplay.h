#pragma once

#include "HostXErrors.h"
#include "VirtualDisplay.h"

namespace tarvo::test
{
/** One private X server for the whole test process: JUCE keeps the first
    connection it makes, so the server must outlive every test. */
inline vst2host::VirtualDisplay& testDisplay()
{
    static vst2host::VirtualDisplay display;
    ignoreXErrors();
    return display;
}
} // namespace tarvo::test

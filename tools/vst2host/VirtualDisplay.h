#pragma once

#include <string>
#include <sys/types.h>

namespace tarvo::vst2host
{
/** A private X server (Xvfb) for tests that need real windows. Starts on a
    free display number well above the ones a desktop uses, points DISPLAY at
    it while it lives, and stops it again (only the server this object
    started). */
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isRunning() const noexcept { return serverPid > 0; }
    /** Why the server is not running; empty when it is. */
    const std::string& error() const noexcept { return failure; }
    /** ":N" */
    const std::string& name() const noexcept { return displayName; }

private:
    enum class Outcome
    {
        started,
        numberTaken,
        failed
    };
    bool start();
    Outcome startOn(int number);
    void stop();

    std::string serverPath;
    pid_t serverPid = -1;
    std::string displayName;
    std::string previousDisplay;
    bool hadPreviousDisplay = false;
    std::string failure;
};
} // namespace tarvo::vst2host

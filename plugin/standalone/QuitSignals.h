#pragma once

#include <functional>
#include <memory>

namespace cambrel
{
/** Turns the system's requests to end the program (on Linux SIGTERM, SIGINT
    and SIGHUP: a logout, kill, Ctrl+C, a closed terminal) into one call on the
    message thread, so the program ends as it does when its window is closed
    and keeps its settings. One instance at a time; the previous handling
    returns when it goes. */
class QuitSignals
{
public:
    explicit QuitSignals(std::function<void()> onQuitRequested);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /** False when the signals could not be taken over; they then end the program at once. */
    bool isActive() const noexcept;

private:
    struct Platform;
    std::unique_ptr<Platform> platform;
};
} // namespace cambrel

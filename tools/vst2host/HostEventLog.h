#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tarvo::vst2host
{
/** What the plug-in told or asked the host, in the order it happened. */
struct HostEvent
{
    enum class Kind : int32_t
    {
        automate,      // index, value
        beginEdit,     // index
        endEdit,       // index
        updateDisplay, //
        sizeWindow,    // index = width, intValue = height
        ioChanged,     //
        otherOpcode,   // intValue = opcode the host does not act on
    };

    Kind kind = Kind::otherOpcode;
    int32_t index = 0;
    float value = 0.0f;
    intptr_t intValue = 0;
};

/** Fixed-capacity record of host events, written by the plug-in's calls on
    any thread (its audio thread included) and read by the host's user.
    Writers never allocate or lock: each claims a slot with an atomic counter
    and publishes it with the slot's own flag; events past the capacity are
    counted as dropped. */
class HostEventLog
{
public:
    static constexpr int capacity = 4096;

    void record(const HostEvent& event) noexcept;

    /** The published events, oldest first. */
    std::vector<HostEvent> events() const;

    /** Events of one kind, oldest first. */
    std::vector<HostEvent> eventsOfKind(HostEvent::Kind kind) const;

    int64_t dropped() const noexcept;

    /** Forgets every event; call only while no plug-in call can be running. */
    void clear() noexcept;

private:
    struct Slot
    {
        std::atomic<bool> published{false};
        HostEvent event;
    };

    std::array<Slot, capacity> slots;
    std::atomic<int> claimed{0};
    std::atomic<int64_t> droppedCount{0};
};
} // namespace tarvo::vst2host

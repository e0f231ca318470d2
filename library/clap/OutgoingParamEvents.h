#pragma once

#include "clap/ClapAbi.h"

#include <array>
#include <juce_core/juce_core.h>

namespace tarvo::clap
{
/** The editor's edits on their way to the host: gesture begins, values and
    gesture ends, in order. Single producer (the thread holding JUCE's
    message-thread role), single consumer (the audio thread in process, or
    the main thread in flush, never both at once, as the interface has it):
    guarded by the lock-free FIFO's two indices. Pushing and draining never
    allocate. A full queue drops the newest edit; the value itself stays set. */
class OutgoingParamEvents
{
public:
    enum class Kind : uint8_t
    {
        begin,
        value,
        end,
    };

    bool push(Kind kind, Id paramId, double value) noexcept;

    /** Sends everything queued to the host's list, stopping at the first
        event the list refuses (it stays queued). */
    void drainInto(const OutputEvents* out) noexcept;

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

private:
    struct Item
    {
        Kind kind;
        Id paramId;
        double value;
    };
    static constexpr int capacity = 512;
    juce::AbstractFifo fifo{capacity};
    std::array<Item, capacity> items{};
};
} // namespace tarvo::clap

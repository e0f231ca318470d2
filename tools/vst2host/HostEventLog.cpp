/*
 * Records events without locks: record() reserves an index with fetch_add on claimed, writes the
 * slot, then sets its published flag with release order, while events() reads up to the claimed
 * count, capped at capacity, and copies only slots whose flag it sees with acquire order, so it
 * never copies a half-written event.
 */
#include "HostEventLog.h"

#include <algorithm>

namespace tarvo::vst2host
{
void HostEventLog::record(const HostEvent& event) noexcept
{
    // Checked first so that a plug-in calling forever cannot wrap the counter.
    if (claimed.load(std::memory_order_relaxed) >= capacity)
    {
        droppedCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Two writers racing past the early check can both get indices at or beyond capacity; this
    // second check drops them, so claimed may exceed capacity but no slot past the array is
    // written.
    const int index = claimed.fetch_add(1, std::memory_order_relaxed);
    if (index >= capacity)
    {
        droppedCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    slots[static_cast<size_t>(index)].event = event;
    slots[static_cast<size_t>(index)].published.store(true, std::memory_order_release);
}

std::vector<HostEvent> HostEventLog::events() const
{
    const int count = std::min(claimed.load(std::memory_order_acquire), capacity);
    std::vector<HostEvent> result;
    result.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const auto& slot = slots[static_cast<size_t>(i)];
        // A slot claimed but not yet written belongs to a call still running.
        if (slot.published.load(std::memory_order_acquire))
            result.push_back(slot.event);
    }
    return result;
}

std::vector<HostEvent> HostEventLog::eventsOfKind(HostEvent::Kind kind) const
{
    auto all = events();
    all.erase(std::remove_if(all.begin(), all.end(), [kind](const HostEvent& e) { return e.kind != kind; }),
              all.end());
    return all;
}

int64_t HostEventLog::dropped() const noexcept
{
    return droppedCount.load(std::memory_order_acquire);
}

void HostEventLog::clear() noexcept
{
    const int count = std::min(claimed.load(std::memory_order_acquire), capacity);
    for (int i = 0; i < count; ++i)
        slots[static_cast<size_t>(i)].published.store(false, std::memory_order_relaxed);
    droppedCount.store(0, std::memory_order_relaxed);
    // Reset last, so every slot is unpublished before any writer can claim it again.
    claimed.store(0, std::memory_order_release);
}
} // namespace tarvo::vst2host

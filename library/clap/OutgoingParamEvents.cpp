/*
 * Carries queued parameter edits from the editor side to the host's output list through a
 * lock-free FIFO, one slot at a time. push claims a slot, fills it and publishes it; drainInto
 * turns each item into a core value or gesture event and releases its slot only once the host has
 * taken the event.
 */
#include "clap/OutgoingParamEvents.h"

namespace tarvo::clap
{
bool OutgoingParamEvents::push(Kind kind, Id paramId, double value) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // Asking for one slot yields it in the first region or, after wrap-around, the second; a zero
    // total means the queue is full and the edit is dropped.
    fifo.prepareToWrite(1, start1, size1, start2, size2);
    if (size1 + size2 == 0)
        return false;
    items[static_cast<size_t>(size1 > 0 ? start1 : start2)] = {kind, paramId, value};
    fifo.finishedWrite(1);
    return true;
}

void OutgoingParamEvents::drainInto(const OutputEvents* out) noexcept
{
    if (out == nullptr || out->tryPush == nullptr)
        return;
    for (;;)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead(1, start1, size1, start2, size2);
        if (size1 + size2 == 0)
            return;
        const auto& item = items[static_cast<size_t>(size1 > 0 ? start1 : start2)];
        bool taken = false;
        if (item.kind == Kind::value)
        {
            ParamValueEvent event{};
            event.header = {sizeof(ParamValueEvent), 0, coreEventSpaceId, EventType::paramValue, 0};
            event.paramId = item.paramId;
            event.noteId = -1;
            event.portIndex = -1;
            event.channel = -1;
            event.key = -1;
            event.value = item.value;
            // Every addressing field is -1, so the value applies to the parameter as a whole, not
            // to one note, port, channel or key.
            taken = out->tryPush(out, &event.header);
        }
        else
        {
            ParamGestureEvent event{};
            event.header = {
                sizeof(ParamGestureEvent), 0, coreEventSpaceId,
                item.kind == Kind::begin ? EventType::paramGestureBegin : EventType::paramGestureEnd, 0};
            event.paramId = item.paramId;
            taken = out->tryPush(out, &event.header);
        }
        // A refused event keeps its slot unread, so the next drain starts from it again and order
        // is kept.
        if (!taken)
            return;
        fifo.finishedRead(1);
    }
}
} // namespace tarvo::clap

/*
 * Collects normalised parameter values for one process call and hands them to the plug-in through
 * IParameterChanges, using fixed arrays. The host calls add for each value before process. The
 * plug-in then walks the values with getParameterCount and getParameterData. clear resets the
 * count afterwards without touching the arrays. Each parameter id gets one queue, which is reused
 * if the same id is added again in the same block, and each queue keeps its points in the order
 * they were added.
 */
#pragma once

#include <array>
#include <pluginterfaces/vst/ivstparameterchanges.h>

// The interfaces are COM-style: objects go through release(), never through
// delete on an interface, so they have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tarvo::vst3host
{
/** One block's parameter changes for the plug-in, in fixed storage so that
    adding and reading them allocates nothing: up to 16 parameters with up
    to 16 points each. The host owns it; the plug-in only borrows it during
    process, so reference counting is a formality. */
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    static constexpr int maxParameters = 16;
    static constexpr int maxPoints = 16;

    /** Adds a value at the block's start; false when the storage is full. */
    bool add(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) noexcept
    {
        // add puts every value at sample offset 0, so several values for one id in one block stack
        // up as points at the same offset.
        Steinberg::int32 index = 0;
        auto* queue = addParameterData(id, index);
        return queue != nullptr && queue->addPoint(0, value, index) == Steinberg::kResultOk;
    }

    // Only the count is reset here; a queue's own point count is zeroed when addParameterData
    // hands that slot out again.
    void clear() noexcept { used = 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        return index >= 0 && index < used ? &queues[static_cast<size_t>(index)] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override
    {
        // Linear search for an existing queue with this id, over at most 16 entries and with no
        // allocation.
        for (Steinberg::int32 i = 0; i < used; ++i)
            if (queues[static_cast<size_t>(i)].id == id)
            {
                index = i;
                return &queues[static_cast<size_t>(i)];
            }
        // Once 16 distinct ids are in use, a 17th id is refused with null, and add then returns
        // false.
        if (used == maxParameters)
            return nullptr;
        auto& queue = queues[static_cast<size_t>(used)];
        queue.id = id;
        queue.count = 0;
        index = used++;
        return &queue;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** object) override
    {
        return answer(this, Steinberg::Vst::IParameterChanges::iid, wanted, object);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // Shared queryInterface body for both classes: it matches the class's own interface id or
    // FUnknown, and for anything else it sets the pointer to null and refuses.
    template <typename Interface>
    static Steinberg::tresult answer(Interface* self, const Steinberg::FUID& own,
                                     const Steinberg::TUID wanted, void** object)
    {
        if (Steinberg::FUnknownPrivate::iidEqual(wanted, own.toTUID()) ||
            Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::FUnknown::iid.toTUID()))
        {
            *object = self;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // One parameter's points for the block. getPoint and addPoint check against count and the 16
    // fixed slots.
    struct Queue : public Steinberg::Vst::IParamValueQueue
    {
        Steinberg::Vst::ParamID id = 0;
        Steinberg::int32 count = 0;
        std::array<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>, maxPoints> points{};

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
        Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                               Steinberg::Vst::ParamValue& value) override
        {
            if (index < 0 || index >= count)
                return Steinberg::kInvalidArgument;
            offset = points[static_cast<size_t>(index)].first;
            value = points[static_cast<size_t>(index)].second;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                               Steinberg::int32& index) override
        {
            // A 17th point for the same id in one block is refused with kResultFalse.
            if (count == maxPoints)
                return Steinberg::kResultFalse;
            points[static_cast<size_t>(count)] = {offset, value};
            index = count++;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** object) override
        {
            return answer(this, Steinberg::Vst::IParamValueQueue::iid, wanted, object);
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    // Only the first used entries are live; the later ones keep stale ids and points until they
    // are handed out again.
    std::array<Queue, maxParameters> queues{};
    Steinberg::int32 used = 0;
};
} // namespace tarvo::vst3host

#pragma GCC diagnostic pop

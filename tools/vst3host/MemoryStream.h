/*
 * Holds a plug-in's state as a growable byte vector with one shared read/write position. The host
 * passes it to getState or setState and then takes the bytes out with data(). Reads and writes
 * advance the same position, so rewind() is needed before a stream that was just read or written
 * can be read again from the start. seek keeps the position between 0 and the current size.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <pluginterfaces/base/ibstream.h>
#include <vector>

// The interfaces are COM-style: objects go through release(), never through
// delete on an interface, so they have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace tarvo::vst3host
{
/** A plug-in state in memory, as the plug-in reads and writes it through
    IBStream. The host owns it; the plug-in only borrows it during one call. */
class MemoryStream : public Steinberg::IBStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> content)
        : bytes(std::move(content))
    {
    }

    const std::vector<uint8_t>& data() const noexcept { return bytes; }
    // Vst3Plugin::restoreState uses this between the component reading the state and the
    // controller reading the same bytes.
    void rewind() noexcept { position = 0; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                       Steinberg::int32* numBytesRead) override
    {
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return Steinberg::kInvalidArgument;
        // Write, read and seek all keep position at or below the size, so this cannot underflow.
        // At the end count is 0, and the read still succeeds with 0 bytes read.
        const auto available = bytes.size() - position;
        const auto count = std::min(available, static_cast<size_t>(numBytes));
        std::copy_n(bytes.data() + position, count, static_cast<uint8_t*>(buffer));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<Steinberg::int32>(count);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
            return Steinberg::kInvalidArgument;
        const auto* from = static_cast<const uint8_t*>(buffer);
        const auto count = static_cast<size_t>(numBytes);
        // Writing past the end grows the vector, while writing inside it overwrites in place. For
        // example, a 4-byte write at position 2 of a 3-byte stream leaves 6 bytes.
        if (position + count > bytes.size())
            bytes.resize(position + count);
        std::copy_n(from, count, bytes.data() + position);
        position += count;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 offset, Steinberg::int32 mode,
                                       Steinberg::int64* result) override
    {
        Steinberg::int64 base = 0;
        if (mode == kIBSeekCur)
            base = static_cast<Steinberg::int64>(position);
        else if (mode == kIBSeekEnd)
            base = static_cast<Steinberg::int64>(bytes.size());
        else if (mode != kIBSeekSet)
            return Steinberg::kInvalidArgument;
        // Seeking to exactly the end is allowed but seeking past it is not, so the stream never
        // has a gap of unwritten bytes.
        const auto target = base + offset;
        if (target < 0 || target > static_cast<Steinberg::int64>(bytes.size()))
            return Steinberg::kInvalidArgument;
        position = static_cast<size_t>(target);
        if (result != nullptr)
            *result = target;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* result) override
    {
        if (result == nullptr)
            return Steinberg::kInvalidArgument;
        *result = static_cast<Steinberg::int64>(position);
        return Steinberg::kResultOk;
    }

    // Answers only for IBStream and FUnknown; any other interface is refused and gets a null
    // pointer.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::IBStream::iid.toTUID()) ||
            Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::FUnknown::iid.toTUID()))
        {
            *object = this;
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // The host owns the stream's lifetime, so the count stays at 1 and release never deletes.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<uint8_t> bytes;
    size_t position = 0;
};
} // namespace tarvo::vst3host

#pragma GCC diagnostic pop

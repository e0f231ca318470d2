#include "util/net/GzipBody.h"

#include <algorithm>
#include <zlib.h>

namespace tarvo
{
namespace
{
/** Pieces in which a body is unpacked. */
constexpr size_t unpackPieceBytes = 10240;
/** The most input handed to zlib at once (its counts are 32-bit). */
constexpr size_t largestInput = size_t(1) << 30;

/** zlib's stream, ended however the unpacking ends. */
struct Inflater
{
    Inflater()
    {
        // 16 + the largest window: gzip members only, header and trailer checked by zlib.
        ready = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK;
    }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream stream{};
    bool ready = false;
};
} // namespace

bool unpackGzipBody(const void* packed, size_t packedBytes, juce::int64 maximumBytes,
                    juce::MemoryBlock& unpacked, const std::function<bool()>& shouldStop)
{
    unpacked.reset();
    if (packed == nullptr || packedBytes == 0)
        return false;

    Inflater inflater;
    if (!inflater.ready)
        return false;
    auto& stream = inflater.stream;

    auto* next = static_cast<const Bytef*>(packed);
    size_t left = packedBytes; // not yet handed to zlib
    char piece[unpackPieceBytes];

    for (;;)
    {
        if (shouldStop && shouldStop())
            return false;
        if (stream.avail_in == 0 && left > 0)
        {
            const auto count = std::min(left, largestInput);
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = static_cast<uInt>(count);
            next += count;
            left -= count;
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = static_cast<uInt>(sizeof piece);

        const auto status = inflate(&stream, Z_NO_FLUSH);
        const auto produced = sizeof piece - stream.avail_out;
        if (produced > 0)
        {
            // Bounded: a few packed bytes may unpack to far more than anyone wants.
            if (static_cast<juce::int64>(unpacked.getSize() + produced) > maximumBytes)
                return false;
            unpacked.append(piece, produced);
        }

        const bool inputUsedUp = stream.avail_in == 0 && left == 0;
        if (status == Z_STREAM_END)
        {
            // This member ended and its trailer checked out; another may follow.
            if (inputUsedUp)
                return true;
            if (inflateReset(&stream) != Z_OK)
                return false;
        }
        else if (status == Z_BUF_ERROR)
        {
            // No progress without more input: the body ends before the stream does.
            if (inputUsedUp)
                return false;
        }
        else if (status != Z_OK)
            return false; // not gzip, damaged, or a trailer that does not match
    }
}
} // namespace tarvo

#pragma once

#include <functional>
#include <juce_core/juce_core.h>

namespace tarvo
{
/** Unpacks a body sent with "Content-Encoding: gzip": one or more whole gzip
    members one after the other, each with gzip's magic, the end of its
    stream, and a trailer whose checksum and length match what it unpacked
    to. Anything else fails: another format, a body cut short, a wrong
    trailer, bytes after the last member, more than maximumBytes unpacked,
    or shouldStop() turning true. On failure `unpacked` holds no meaning.
    Any thread. */
bool unpackGzipBody(const void* packed, size_t packedBytes, juce::int64 maximumBytes,
                    juce::MemoryBlock& unpacked, const std::function<bool()>& shouldStop = {});
} // namespace tarvo

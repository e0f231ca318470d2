#pragma once

#include "util/data/OutsideNames.h"

#include <juce_core/juce_core.h>

namespace tarvo
{
/** Writes the value as MessagePack: void as nil, integers in the smallest
    form the writer knows, doubles as 64-bit floats, text as UTF-8 strings,
    dynamic objects as maps (property names as string keys, in order), arrays
    and binary data. A value with no MessagePack form (undefined, a method, an
    object that is not a dynamic object) writes nothing on its own and nil
    where it sits inside an array or object, so the containers stay intact. */
juce::MemoryBlock toMessagePack(const juce::var& value);

/** Reads the first MessagePack value of the block; bytes after it are
    ignored. Unsigned and signed integers come back as 32-bit integers when
    they fit, as 64-bit integers otherwise; extension types come back as
    binary data: the type byte followed by the data. Truncated input reads
    zeros and empty data for what is missing, but no length or count is
    trusted beyond the bytes that are there. A document nested deeper than
    maxMessagePackDepth, with a map of more than maxKeysPerObject keys or
    with more than OutsideNames::defaultMaxDistinct distinct key names reads
    as void. */
juce::var fromMessagePack(const juce::MemoryBlock& data);

/** Arrays and maps nested deeper than this make a document unreadable. */
constexpr int maxMessagePackDepth = 512;
} // namespace tarvo

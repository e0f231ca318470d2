#pragma once

#include <cstddef>
#include <juce_core/juce_core.h>
#include <optional>

namespace tarvo
{
/** True when the file is a regular file, or a link to one. Pipes, devices
    and sockets are not: opening or reading them can block or never end. */
bool isRegularFile(const juce::File& file);

/** The whole content of a regular file of at most maxBytes; nothing for any
    other kind of file, a larger one or one that cannot be read. Never blocks
    on a pipe and never reads more than maxBytes + 1 bytes. */
std::optional<juce::MemoryBlock> readRegularFile(const juce::File& file, size_t maxBytes);
} // namespace tarvo

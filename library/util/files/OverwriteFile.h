#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
// Files overwritten in place: the same file (its links, rights and identity
// kept), written from its start and cut at the new end, instead of a new
// file swapped in. Not atomic: a reader during the write may see old and new
// contents mixed. The file is created when missing; its folder must exist.
// Each returns true when everything was written and the file was cut at its
// new end.

/** The text as UTF-8, or as UTF-16 (with a byte-order mark when asked),
    with its line breaks written as lineEndings; as
    juce::OutputStream::writeText does. */
bool overwriteFileWithText(const juce::File& file, const juce::String& text, bool asUnicode,
                           bool writeUnicodeHeaderBytes, const char* lineEndings);

/** The bytes of the block; an empty block leaves an empty file. */
bool overwriteFileWithData(const juce::File& file, const juce::MemoryBlock& data);
bool overwriteFileWithData(const juce::File& file, const void* data, size_t numBytes);
} // namespace tarvo

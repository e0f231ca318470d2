#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** Reads an XML property list whose top level is a dictionary into a
    dynamic object: "string" and "date" give their text, "real" a double,
    "integer" a 32-bit integer (64-bit when it does not fit), "true" and
    "false" booleans, "data" binary data from standard base-64 (blanks and
    line breaks skipped; decoding stops at any other character outside the
    alphabet), "array" an array and "dict" an object whose children pair a
    key with a value. Pairs without a value or with an empty key are
    skipped; any other element reads as void. Void when the document does
    not parse, its top level is not a dictionary, a dictionary has more than
    maxKeysPerObject keys or the keys have more than
    OutsideNames::defaultMaxDistinct distinct names.

    The file and text forms read through the lenient XML reader: a standard
    document type line is accepted, internal subsets and entities are not. */
juce::var parsePlist(const juce::File& file);
juce::var parsePlist(const juce::String& text);

/** The same from an already parsed document element. */
juce::var parsePlist(const juce::XmlElement& root);
} // namespace tarvo

// Reads arbitrary bytes as the command line of the raised instance: the
// script path it finds is well-formed UTF-8 without a double quote and, in a
// line that is itself well-formed, follows the switch and its opening quote.

#include "util/files/ElevatedScript.h"
#include "util/xml/LenientXml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
bool isWellFormed(const juce::String& text)
{
    return tarvo::LenientXml::decodeUtf8(text.toRawUTF8(), text.getNumBytesAsUTF8()).toStdString() ==
           text.toStdString();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Zero bytes end a command line's arguments; the rest arrives as it is.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto raw = bytes.substr(0, bytes.find('\0'));
    const auto line = juce::String::fromUTF8(raw.data(), static_cast<int>(raw.size()));
    const auto path = tarvo::scriptPathFromCommandLine(line);
    if (path.containsChar('"') || !isWellFormed(path) ||
        (isWellFormed(line) && path.isNotEmpty() &&
         !line.contains(juce::String(tarvo::elevatedFileCopySwitch) + " \"" + path)))
    {
        std::fprintf(stderr, "a script path that the line does not give\n");
        std::abort();
    }
    return 0;
}

#include "util/files/OverwriteFile.h"

namespace tarvo
{
namespace
{
constexpr size_t bufferSize = 16384;

/** Opens the file at its start, lets write fill it, and cuts it there. A cut
    that fails counts as a failure: the old contents' tail would remain
    behind the new end. */
template <typename Write> bool overwrite(const juce::File& file, Write&& write)
{
    juce::FileOutputStream out(file, bufferSize);
    if (!out.openedOk() || !out.setPosition(0))
        return false;
    const bool written = write(out);
    out.flush();
    return written && out.getStatus().wasOk() && out.truncate().wasOk();
}
} // namespace

bool overwriteFileWithText(const juce::File& file, const juce::String& text, bool asUnicode,
                           bool writeUnicodeHeaderBytes, const char* lineEndings)
{
    return overwrite(file, [&](juce::OutputStream& out)
                     { return out.writeText(text, asUnicode, writeUnicodeHeaderBytes, lineEndings); });
}

bool overwriteFileWithData(const juce::File& file, const juce::MemoryBlock& data)
{
    return overwriteFileWithData(file, data.getData(), data.getSize());
}

bool overwriteFileWithData(const juce::File& file, const void* data, size_t numBytes)
{
    if (data == nullptr && numBytes > 0)
        return false;
    return overwrite(file,
                     [&](juce::OutputStream& out) { return numBytes == 0 || out.write(data, numBytes); });
}
} // namespace tarvo

// Feeds arbitrary bytes to the program file reader and applies the result,
// as a processor does with files that users or other versions left in the
// programs folder; then hands the same bytes over as a program to extract,
// under a file name taken from the input, and checks that nothing was
// written outside the programs folder.

#include "FuzzProcessor.h"
#include "util/xml/LenientXml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using tarvo::fuzz::FuzzProcessor;

namespace
{
/** Files and folders under home, leaving out the programs folder's contents. */
int countEntriesOutside(const juce::File& home, const juce::File& programs)
{
    int count = 0;
    for (const auto& entry : home.findChildFiles(juce::File::findFilesAndDirectories, true))
        count += entry.isAChildOf(programs) ? 0 : 1;
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tarvo::fuzz::prepareEnvironment();
    // Made once and kept until the process ends, like the framework.
    static auto& processor = *new FuzzProcessor();
    static const auto folder = processor.getProgramDirectory();
    static const juce::File home(juce::String::fromUTF8(std::getenv("HOME")));
    static const int entriesOutside = countEntriesOutside(home, folder);

    const auto file = folder.getChildFile("input.xml");
    (void)file.replaceWithData(data, size);
    tarvo::Program program;
    program.loadFromFile(file);
    program.loadProcessor(processor);

    // The first line names the file to extract, the rest is its content.
    const auto* bytes = reinterpret_cast<const char*>(data);
    size_t nameLength = 0;
    while (nameLength < size && nameLength < 256 && bytes[nameLength] != '\n')
        ++nameLength;
    const auto name = tarvo::LenientXml::decodeUtf8(bytes, nameLength);
    const auto restSize = size > nameLength ? size - nameLength - 1 : 0;
    const int before = processor.getNumPrograms();
    processor.extractProgram(name, juce::MemoryBlock(bytes + size - restSize, restSize));

    if (countEntriesOutside(home, folder) != entriesOutside)
    {
        std::fprintf(stderr, "extracting \"%s\" wrote outside the programs folder\n", name.toRawUTF8());
        std::abort();
    }

    // Leave the folder and the list as they were for the next input.
    if (processor.getNumPrograms() > before)
        processor.deleteProgram(processor.getNumPrograms() - 1);
    (void)folder.deleteRecursively();
    (void)folder.createDirectory();
    return 0;
}

#include "processor/TarvoProcessor.h"
#include "util/xml/LenientXml.h"
#include "util/xml/RegularFile.h"

#include <algorithm>

// The program list: the built-in "Default" followed by one program per XML
// file in the per-user programs folder, offered to the host and the editor.

namespace tarvo
{
namespace
{
/** Program operations announce a changed list and current program, nothing about latency or parameters. */
juce::AudioProcessor::ChangeDetails programChange()
{
    return juce::AudioProcessor::ChangeDetails{}.withProgramChanged(true);
}

/** True for a bare file name that stays inside the folder it is joined to. */
bool isPlainFileName(const juce::String& fileName)
{
    return fileName.isNotEmpty() && fileName != "." && fileName != ".." &&
           fileName == juce::File::createLegalFileName(fileName);
}
} // namespace

juce::File TarvoProcessor::getProgramDirectory() const
{
    auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                      .getChildFile("com." + product.vendor.toLowerCase())
                      .getChildFile(product.name)
                      .getChildFile("programs");
    if (!folder.isDirectory())
        (void)folder.createDirectory();
    return folder;
}

void TarvoProcessor::loadAllPrograms()
{
    programs.clear();
    programs.add(new Program("Default"));

    // Only regular files are programs: a pipe would block the constructor
    // and a device might never end.
    auto files = getProgramDirectory().findChildFiles(juce::File::findFiles, false, "*.xml");
    files.removeIf([](const juce::File& file) { return !isRegularFile(file); });
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0; });

    // A file that cannot be read still takes its place, with no name and no values.
    for (const auto& file : files)
        programs.add(new Program())->loadFromFile(file);
}

//==============================================================================
int TarvoProcessor::getNumPrograms()
{
    // Hosts expect at least one program, even once every entry was deleted.
    return juce::jmax(1, programs.size());
}

int TarvoProcessor::getCurrentProgram()
{
    // currentProgram may lie outside the list (-1 after deleting program 0
    // while it was current, or an index restored from host state); the host
    // is only ever shown an index it can ask about.
    return juce::jlimit(0, getNumPrograms() - 1, currentProgram);
}

void TarvoProcessor::setCurrentProgram(int index)
{
    // Compared with the stored index, not the one shown to the host: when the
    // current program no longer exists, every existing one can be selected.
    if (index == currentProgram)
        return;

    // Hosts select a program right after restoring a project; that must not
    // overwrite the state they have just restored. A clock that went back
    // does not hold program changes off.
    const auto sinceStateLoad = clock() - lastStateLoad;
    if (sinceStateLoad >= juce::RelativeTime() && sinceStateLoad < juce::RelativeTime::seconds(2.0))
        return;

    auto* program = programs[index];
    if (program == nullptr)
        return;

    program->loadProcessor(*this);
    currentProgram = index;
    updateHostDisplay(programChange());
    sendChangeMessage();
    stateRestored();
}

const juce::String TarvoProcessor::getProgramName(int index)
{
    if (const auto* program = programs[index])
        return program->name;
    return {};
}

void TarvoProcessor::changeProgramName(int index, const juce::String& newName)
{
    auto* program = programs[index];
    if (program == nullptr)
        return;

    // A name whose file already holds something else, another program of
    // the list or a file this instance has not read, would overwrite it: the
    // rename is refused.
    const auto folder = getProgramDirectory();
    const auto oldFile = program->getFile();
    const auto newFile = Program::fileForName(folder, newName);
    if (newFile != oldFile)
    {
        if (newFile.exists())
            return;
        for (const auto* other : programs)
            if (other != program && other->getFile() == newFile)
                return;
    }

    // The new file is written before the old one goes, so a failed write loses nothing.
    program->name = newName;
    if (program->saveToDir(folder) && oldFile != newFile && oldFile.getParentDirectory() == folder)
        (void)oldFile.deleteFile();

    updateHostDisplay(programChange());
    sendChangeMessage();
}

void TarvoProcessor::saveProgram(const juce::String& programName)
{
    stateAboutToBeSaved();

    const auto folder = getProgramDirectory();
    auto program = std::make_unique<Program>(programName);
    const auto file = Program::fileForName(folder, programName);

    // The new program replaces every one of the same name, and the one whose
    // file it is about to overwrite (names that differ only in characters a
    // file name cannot hold).
    for (int i = programs.size(); --i >= 0;)
    {
        const auto* existing = programs.getUnchecked(i);
        if (existing->name == programName || existing->getFile() == file)
            deleteProgram(i);
    }

    program->saveProcessor(*this);
    (void)program->saveToDir(folder);
    programs.add(program.release());
    currentProgram = programs.size() - 1;

    updateHostDisplay(programChange());
    sendChangeMessage();
}

void TarvoProcessor::deleteProgram(int index)
{
    auto* program = programs[index];
    if (program == nullptr)
        return;

    // Its own file: the one it was read from, not the one its name maps to.
    // The built-in "Default" has none; a user's "Default.xml" is not its.
    program->deleteFromDir(getProgramDirectory());
    programs.remove(index);
    if (currentProgram >= index)
        --currentProgram;

    updateHostDisplay(programChange());
    sendChangeMessage();
}

void TarvoProcessor::extractProgram(const juce::String& fileName, const juce::MemoryBlock& data)
{
    // The name comes from outside: it must name a file directly in the
    // programs folder, never a path out of it.
    if (!isPlainFileName(fileName) || data.getSize() > LenientXml::maxDocumentBytes)
        return;

    const auto folder = getProgramDirectory();
    const auto file = folder.getChildFile(fileName);
    if (file.getParentDirectory() != folder || file.exists())
        return;

    if (!file.replaceWithData(data.getData(), data.getSize()))
        return;
    programs.add(new Program())->loadFromFile(file);
}
} // namespace tarvo

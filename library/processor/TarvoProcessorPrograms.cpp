#include "processor/TarvoProcessor.h"

// Programs and host state. For now the program list holds only the built-in
// "Default" and the state chunk is empty; files and chunks come next.

namespace tarvo
{
juce::File TarvoProcessor::getProgramDirectory() const
{
    auto folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                      .getChildFile("com." + product.vendor.toLowerCase())
                      .getChildFile(product.name)
                      .getChildFile("programs");
    if (! folder.isDirectory())
        (void) folder.createDirectory();
    return folder;
}

void TarvoProcessor::loadAllPrograms()
{
    programs.clear();
    programs.add(new Program("Default"));
}

int TarvoProcessor::getNumPrograms()
{
    return juce::jmax(1, programs.size());
}

int TarvoProcessor::getCurrentProgram()
{
    return juce::jlimit(0, getNumPrograms() - 1, currentProgram);
}

void TarvoProcessor::setCurrentProgram(int) {}

const juce::String TarvoProcessor::getProgramName(int index)
{
    if (auto* program = programs[index])
        return program->name;
    return {};
}

void TarvoProcessor::changeProgramName(int, const juce::String&) {}

void TarvoProcessor::getStateInformation(juce::MemoryBlock&) {}

void TarvoProcessor::setStateInformation(const void*, int) {}

void TarvoProcessor::saveProgram(const juce::String&) {}

void TarvoProcessor::deleteProgram(int) {}

void TarvoProcessor::extractProgram(const juce::String&, const juce::MemoryBlock&) {}

//==============================================================================
void Program::loadFromFile(const juce::File&) {}
void Program::saveToDir(const juce::File&) const {}
void Program::deleteFromDir(const juce::File&) const {}
void Program::saveProcessor(TarvoProcessor&) {}
void Program::loadProcessor(TarvoProcessor&) const {}

juce::File Program::getFile(const juce::File& folder) const
{
    return folder.getChildFile(juce::File::createLegalFileName(name) + ".xml");
}
} // namespace tarvo

/*
 * Stores presets as XML files, each with one "param" child per parameter and the processor's state
 * tree as text in a "valueTree" attribute. saveProcessor captures a processor into the program.
 * loadProcessor first resets every parameter to its default, then replaces the state tree while
 * keeping the editor size and session properties, then applies the stored values. Parameters the
 * program lacks therefore end at their defaults.
 */
#include "processor/Program.h"

#include "processor/TarvoProcessor.h"
#include "util/xml/LenientXml.h"

#include <cmath>

namespace tarvo
{
namespace
{
const juce::Identifier widthProperty{"width"};
const juce::Identifier heightProperty{"height"};
} // namespace

juce::File Program::fileForName(const juce::File& folder, const juce::String& programName)
{
    // Characters illegal in file names are replaced, so two names that sanitise alike map to the
    // same file.
    return folder.getChildFile(juce::File::createLegalFileName(programName) + ".xml");
}

void Program::loadFromFile(const juce::File& fileToRead)
{
    // The file is taken as the program's own before parsing; if parsing fails, the old name, tree
    // and states stay as they were.
    file = fileToRead;
    const auto xml = LenientXml::parse(fileToRead);
    if (xml == nullptr)
        return;

    states.clearQuick();
    name = xml->getStringAttribute("name");
    valueTree = xml->getStringAttribute("valueTree");
    // A missing "val" reads as 0.0, and values that are not finite or exceed the float range are
    // dropped.
    for (const auto* param : xml->getChildWithTagNameIterator("param"))
        if (const auto value = userValueOf(param->getDoubleAttribute("val", 0.0)))
            states.add({param->getStringAttribute("uid"), *value});
}

bool Program::saveToDir(const juce::File& folder)
{
    juce::XmlElement root("state");
    root.setAttribute("name", name);
    root.setAttribute("valueTree", valueTree);
    for (const auto& state : states)
    {
        auto* param = root.createNewChildElement("param");
        param->setAttribute("uid", state.uid);
        param->setAttribute("val", static_cast<double>(state.value));
    }

    const auto target = fileForName(folder, name);
    // Written as plain text without a Unicode header, with CRLF line endings; on failure the
    // program's own file is unchanged.
    if (!target.replaceWithText(root.toString(), false, false, "\r\n"))
        return false;
    file = target;
    return true;
}

void Program::deleteFromDir(const juce::File& folder)
{
    // Only ever a file of the programs folder, whatever the program was read from.
    if (hasFile() && file.getParentDirectory() == folder)
        (void)file.deleteFile();
    file = juce::File();
}

void Program::saveProcessor(TarvoProcessor& processor)
{
    // States are always cleared, but with an invalid state tree valueTree keeps its previous text.
    states.clearQuick();
    if (processor.state.isValid())
    {
        auto captured = processor.state.createCopy();
        for (const auto& property : processor.sessionProperties)
            captured.removeProperty(property, nullptr);
        valueTree = captured.toXmlString();
    }
    for (const auto* parameter : processor.allParameters)
        if (!parameter->isMetaParameter())
            states.add(parameter->getState());
}

void Program::loadProcessor(TarvoProcessor& processor) const
{
    for (auto* parameter : processor.allParameters)
        parameter->setUserValueNotifyingHost(parameter->getUserDefaultValue());

    // The editor's size belongs to the session, not to the program.
    auto& state = processor.state;
    // -1 marks a size property that is absent.
    const int width = state.getProperty(widthProperty, -1);
    const int height = state.getProperty(heightProperty, -1);
    juce::NamedValueSet session;
    for (const auto& property : processor.sessionProperties)
        if (state.hasProperty(property))
            session.set(property, state.getProperty(property));

    state.removeAllProperties(nullptr);
    // The tree is emptied even when the program holds no valueTree text or that text does not
    // parse.
    state.removeAllChildren(nullptr);
    if (valueTree.isNotEmpty() && state.isValid())
        if (const auto xml = LenientXml::parse(valueTree))
            state.copyPropertiesAndChildrenFrom(juce::ValueTree::fromXml(*xml), nullptr);

    if (width != -1)
        state.setProperty(widthProperty, width, nullptr);
    if (height != -1)
        state.setProperty(heightProperty, height, nullptr);
    // Each session property gets its pre-load value back, or is removed if it was absent before,
    // so program text never sets one.
    for (const auto& property : processor.sessionProperties)
    {
        if (session.contains(property))
            state.setProperty(property, session[property], nullptr);
        else
            state.removeProperty(property, nullptr);
    }

    for (const auto& entry : states)
    {
        // Unknown uids and meta parameters are skipped.
        auto* parameter = processor.getParameter(entry.uid);
        if (parameter != nullptr && !parameter->isMetaParameter())
            parameter->setUserValueNotifyingHost(entry.value);
    }
}
} // namespace tarvo

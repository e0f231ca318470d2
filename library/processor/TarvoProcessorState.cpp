#include "processor/TarvoProcessor.h"
#include "util/xml/LenientXml.h"

// The state chunk that the host stores with its project: root "state" with
// the state tree as embedded XML text, the current program and one "param"
// per parameter in user units.

namespace tarvo
{
void TarvoProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    stateAboutToBeSaved();

    juce::XmlElement root("state");
    if (state.isValid())
        root.setAttribute("valueTree", state.toXmlString());
    root.setAttribute("program", currentProgram);
    for (const auto* parameter : allParameters)
    {
        if (parameter->isMetaParameter())
            continue;
        auto* param = root.createNewChildElement("param");
        param->setAttribute("uid", parameter->getUid());
        param->setAttribute("val", static_cast<double>(parameter->getUserValue()));
    }

    const auto text = root.toString();
    destData.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void TarvoProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto root = sizeInBytes > 0 ? LenientXml::parse(data, static_cast<size_t>(sizeInBytes)) : nullptr;
    if (root != nullptr)
    {
        if (root->hasAttribute("valueTree") && state.isValid())
        {
            // Copied into the existing tree, so whoever holds it sees the change.
            if (const auto tree = LenientXml::parse(root->getStringAttribute("valueTree")))
            {
                state.removeAllProperties(nullptr);
                state.removeAllChildren(nullptr);
                state.copyPropertiesAndChildrenFrom(juce::ValueTree::fromXml(*tree), nullptr);
            }
        }

        // Taken as it stands; getCurrentProgram() keeps the host inside the list.
        currentProgram = root->getIntAttribute("program", 0);

        for (const auto* param : root->getChildWithTagNameIterator("param"))
        {
            auto* parameter = getParameter(param->getStringAttribute("uid"));
            if (parameter == nullptr || parameter->isMetaParameter())
                continue;
            // The leading number, read wide: narrowing happens only once it is known to fit.
            if (const auto value = userValueOf(param->getStringAttribute("val").getDoubleValue()))
                parameter->setUserValue(*value);
        }
    }

    stateRestored();
    lastStateLoad = clock();
}
} // namespace tarvo

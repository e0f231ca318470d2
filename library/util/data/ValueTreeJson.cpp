#include "util/data/ValueTreeJson.h"

namespace tarvo
{
namespace
{
const juce::Identifier nameKey("_name");
const juce::Identifier childrenKey("_children");
const juce::String base64Prefix("base64:");

/** True when the JSON text may nest arrays and objects deeper than maxDepth.
    The framework's reader recurses once per level, so such text is refused
    before it gets there. Brackets inside strings do not count. */
bool nestsDeeperThan(const juce::String& json, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (auto p = json.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (inString)
        {
            if (c == '\\' && !p.isEmpty())
                p.getAndAdvance();
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return false;
}

/** The memory block's own base-64 text ("size.digits") decoded, or false.
    The framework allocates whatever size the text names, so the size is
    checked against what the digits can hold first: 6 bits each. */
bool decodeBlockBase64(const juce::String& text, juce::MemoryBlock& block)
{
    const auto dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 18)
        return false;
    const auto size = text.substring(0, dot);
    if (!size.containsOnly("0123456789"))
        return false;
    const auto digits = static_cast<juce::int64>(text.length() - dot - 1);
    if (size.getLargeIntValue() * 8 > digits * 6)
        return false;
    return block.fromBase64Encoding(text);
}

juce::ValueTree treeFromObject(juce::DynamicObject& object, int depth)
{
    const auto& properties = object.getProperties();
    const auto typeName = properties[nameKey].toString();
    juce::ValueTree tree(typeName.isEmpty() ? juce::Identifier() : juce::Identifier(typeName));

    if (const auto* children = properties[childrenKey].getArray();
        children != nullptr && depth < maxJsonDepth)
        for (const auto& child : *children)
            if (auto* childObject = child.getDynamicObject())
                tree.appendChild(treeFromObject(*childObject, depth + 1), nullptr);

    for (const auto& property : properties)
    {
        if (property.name == nameKey || property.name == childrenKey)
            continue;
        const auto name = property.name.toString();
        if (name.startsWith(base64Prefix))
        {
            const auto realName = name.substring(base64Prefix.length());
            juce::MemoryBlock block;
            if (realName.isNotEmpty() && decodeBlockBase64(property.value.toString(), block))
                tree.setProperty(realName, juce::var(std::move(block)), nullptr);
        }
        else
            tree.setProperty(property.name, property.value, nullptr);
    }
    return tree;
}
} // namespace

juce::var valueTreeToVar(const juce::ValueTree& tree)
{
    juce::DynamicObject::Ptr object(new juce::DynamicObject());
    object->setProperty(nameKey, tree.getType().toString());

    if (tree.getNumChildren() > 0)
    {
        juce::Array<juce::var> children;
        children.ensureStorageAllocated(tree.getNumChildren());
        for (const auto& child : tree)
            children.add(valueTreeToVar(child));
        object->setProperty(childrenKey, std::move(children));
    }

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName(i);
        const auto& value = tree.getProperty(name);
        if (const auto* block = value.getBinaryData())
            object->setProperty(base64Prefix + name.toString(), block->toBase64Encoding());
        else
            object->setProperty(name, value.toString());
    }
    return juce::var(object.get());
}

juce::ValueTree valueTreeFromVar(const juce::var& value)
{
    if (auto* object = value.getDynamicObject())
        return treeFromObject(*object, 0);
    return {};
}

juce::String valueTreeToJSON(const juce::ValueTree& tree)
{
    return juce::JSON::toString(valueTreeToVar(tree), false, 15);
}

juce::ValueTree valueTreeFromJSON(const juce::String& json)
{
    if (nestsDeeperThan(json, maxJsonDepth))
        return {};
    juce::var parsed;
    if (juce::JSON::parse(json, parsed).failed())
        return {};
    return valueTreeFromVar(parsed);
}
} // namespace tarvo

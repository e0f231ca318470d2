#include "util/data/ValueTreeJson.h"

#include "util/data/OutsideNames.h"

#include <string_view>
#include <vector>

namespace tarvo
{
namespace
{
const juce::Identifier nameKey("_name");
const juce::Identifier childrenKey("_children");
const juce::String base64Prefix("base64:");

/** Whether JSON text may go to the framework's reader, which recurses once
    per level, looks each object key up in linear time and makes every key a
    name in the process-wide pool. Text that nests deeper than maxJsonDepth,
    has an object with more than maxKeysPerObject keys or more distinct keys
    than names allows is refused before it gets there. Keys are counted as
    written (two spellings of one name count twice, which only refuses
    sooner); strings in either quote, as the framework reads both. */
bool withinReadingBounds(const juce::String& json, OutsideNames& names)
{
    struct Open
    {
        bool object;
        bool expectingKey;
        int keys;
    };
    std::vector<Open> open;

    const auto* text = json.toRawUTF8();
    const auto size = json.getNumBytesAsUTF8();
    for (size_t i = 0; i < size; ++i)
    {
        const auto c = text[i];
        if (c == '"' || c == '\'')
        {
            const auto start = ++i;
            while (i < size && text[i] != c)
                i += text[i] == '\\' ? 2 : 1;
            if (i >= size)
                return false; // never closed: the framework refuses it too
            if (c == '"' && !open.empty() && open.back().object && open.back().expectingKey)
            {
                open.back().expectingKey = false;
                if (++open.back().keys > maxKeysPerObject || !names.count({text + start, i - start}))
                    return false;
            }
        }
        else if (c == '{' || c == '[')
        {
            if (static_cast<int>(open.size()) >= maxJsonDepth)
                return false;
            open.push_back({c == '{', true, 0});
        }
        else if ((c == '}' || c == ']') && !open.empty())
            open.pop_back();
        else if (c == ',' && !open.empty() && open.back().object)
            open.back().expectingKey = true;
    }
    return true;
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

juce::Identifier nameOf(const juce::String& text, OutsideNames& names)
{
    return names.intern({text.toRawUTF8(), text.getNumBytesAsUTF8()});
}

/** Type names and the names behind "base64:" properties are made here, from
    values: they go through the document's budget of names. */
juce::ValueTree treeFromObject(juce::DynamicObject& object, int depth, OutsideNames& names)
{
    const auto& properties = object.getProperties();
    juce::ValueTree tree(nameOf(properties[nameKey].toString(), names));

    if (const auto* children = properties[childrenKey].getArray();
        children != nullptr && depth < maxJsonDepth)
        for (const auto& child : *children)
            if (auto* childObject = child.getDynamicObject(); childObject != nullptr && !names.exhausted())
                tree.appendChild(treeFromObject(*childObject, depth + 1, names), nullptr);

    for (const auto& property : properties)
    {
        if (property.name == nameKey || property.name == childrenKey)
            continue;
        const auto name = property.name.toString();
        if (name.startsWith(base64Prefix))
        {
            const auto realName = nameOf(name.substring(base64Prefix.length()), names);
            juce::MemoryBlock block;
            if (realName.isValid() && decodeBlockBase64(property.value.toString(), block))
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
    {
        OutsideNames names;
        auto tree = treeFromObject(*object, 0, names);
        return names.exhausted() ? juce::ValueTree() : tree;
    }
    return {};
}

juce::String valueTreeToJSON(const juce::ValueTree& tree)
{
    return juce::JSON::toString(valueTreeToVar(tree), false, 15);
}

juce::ValueTree valueTreeFromJSON(const juce::String& json)
{
    {
        OutsideNames names;
        if (!withinReadingBounds(json, names))
            return {};
    }
    juce::var parsed;
    if (juce::JSON::parse(json, parsed).failed())
        return {};
    return valueTreeFromVar(parsed);
}
} // namespace tarvo

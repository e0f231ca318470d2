// Value trees as dynamic objects and JSON text: the layout, the way back,
// and text that nests too deeply for the framework's recursive reader.

#include "util/data/ValueTreeJson.h"

#include <gtest/gtest.h>

namespace
{
// Checks the conversion between a value tree and a dynamic object, and from there to JSON text and
// back. In the object, the tree type goes under "_name", the children under "_children" and then
// each property. Properties are written as text, and binary ones as base64 under a "base64:" key.
// Reading back keeps native JSON types, skips children that are not objects, and refuses base64
// sizes that do not match their data. Text nested deeper than tarvo::maxJsonDepth gives an invalid
// tree, while brackets inside strings are not counted.
juce::ValueTree sampleTree()
{
    juce::ValueTree root("patch");
    root.setProperty("name", "Warm", nullptr);
    root.setProperty("gain", 0.5, nullptr);
    root.setProperty("on", true, nullptr);
    juce::ValueTree band("band");
    band.setProperty("freq", 1000, nullptr);
    root.appendChild(band, nullptr);
    root.appendChild(juce::ValueTree("empty"), nullptr);
    return root;
}

juce::StringArray keysOf(const juce::var& object)
{
    juce::StringArray keys;
    // Returns the property names in the object's own order; the value passed in must be an object.
    for (const auto& property : object.getDynamicObject()->getProperties())
        keys.add(property.name.toString());
    return keys;
}

TEST(ValueTreeToVar, NamesChildrenThenPropertiesAsText)
{
    const auto object = tarvo::valueTreeToVar(sampleTree());
    ASSERT_NE(object.getDynamicObject(), nullptr);
    // A double, 0.5, becomes the text "0.5", and a boolean true becomes "1", which the next checks
    // confirm.
    EXPECT_EQ(keysOf(object), juce::StringArray({"_name", "_children", "name", "gain", "on"}));
    EXPECT_EQ(object["_name"], juce::var("patch"));
    EXPECT_TRUE(object["gain"].isString());
    EXPECT_EQ(object["gain"].toString(), "0.5");
    EXPECT_EQ(object["on"].toString(), "1");

    const auto* children = object["_children"].getArray();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->size(), 2);
    EXPECT_EQ(keysOf((*children)[0]), juce::StringArray({"_name", "freq"}));
    // A child without children of its own gets no "_children" key at all, not an empty array.
    EXPECT_EQ(keysOf((*children)[1]), juce::StringArray({"_name"}));
}

TEST(ValueTreeToVar, BinaryPropertiesGoUnderABase64Key)
{
    juce::ValueTree tree("image");
    const juce::uint8 pixels[] = {0, 1, 2, 255};
    tree.setProperty("img", juce::var(pixels, sizeof(pixels)), nullptr);

    const auto object = tarvo::valueTreeToVar(tree);
    EXPECT_EQ(keysOf(object), juce::StringArray({"_name", "base64:img"}));
    // The value uses JUCE's MemoryBlock base64 form, in which the byte count and a dot come before
    // the encoded data.
    EXPECT_EQ(object["base64:img"].toString(), juce::MemoryBlock(pixels, sizeof(pixels)).toBase64Encoding());

    const auto back = tarvo::valueTreeFromVar(object);
    ASSERT_NE(back["img"].getBinaryData(), nullptr);
    EXPECT_EQ(*back["img"].getBinaryData(), juce::MemoryBlock(pixels, sizeof(pixels)));
    // Reading back removes the prefix, so the property exists only under its plain name.
    EXPECT_FALSE(back.hasProperty("base64:img"));
}

TEST(ValueTreeFromVar, Base64SizesThatTheDataCannotHoldAreRefused)
{
    // Found by fuzzing: the size in front of the data was allocated as it
    // stood, a negative one as nearly all of memory.
    const char* refused[] = {"-4.AAECAw", "99999999999.AA", "4294967296.AAAA", "4.AAEC", "+1.AA", ".AA",
                             "AAEC"};
    for (const auto* text : refused)
    {
        juce::DynamicObject::Ptr object(new juce::DynamicObject());
        object->setProperty("_name", "t");
        object->setProperty("base64:img", text);
        EXPECT_FALSE(tarvo::valueTreeFromVar(object.get()).hasProperty("img")) << text;
    }

    // Sizes from 0 to 4 cover each remainder of base64's three-byte groups; 1000 covers a longer
    // block.
    for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(1000)})
    {
        juce::MemoryBlock block(size);
        // The bytes i * 31 + 7 wrap around within a char, so the block is not just a run of equal
        // bytes.
        for (size_t i = 0; i < size; ++i)
            block[i] = static_cast<char>(i * 31 + 7);
        juce::DynamicObject::Ptr object(new juce::DynamicObject());
        object->setProperty("base64:img", block.toBase64Encoding());
        const auto tree = tarvo::valueTreeFromVar(object.get());
        ASSERT_NE(tree["img"].getBinaryData(), nullptr) << size;
        EXPECT_EQ(*tree["img"].getBinaryData(), block);
    }
}

TEST(ValueTreeJson, RoundTripKeepsStructureWithPropertiesAsText)
{
    const auto json = tarvo::valueTreeToJSON(sampleTree());
    EXPECT_TRUE(json.contains("\n"));
    // Pretty-printed output puts a space after each colon, and the number appears quoted because
    // properties are written as text.
    EXPECT_TRUE(json.contains("\"gain\": \"0.5\""));

    const auto back = tarvo::valueTreeFromJSON(json);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getType().toString(), "patch");
    EXPECT_TRUE(back["gain"].isString());
    EXPECT_EQ(back["gain"], juce::var("0.5"));
    ASSERT_EQ(back.getNumChildren(), 2);
    EXPECT_EQ(back.getChild(0).getType().toString(), "band");
    EXPECT_EQ(back.getChild(0)["freq"], juce::var("1000"));
    EXPECT_EQ(back.getChild(1).getNumChildren(), 0);
    // Writing the tree read back gives the same text again, so a second round trip changes
    // nothing.
    EXPECT_EQ(tarvo::valueTreeToJSON(back), json);
}

TEST(ValueTreeFromJSON, KeepsJsonTypesAndSkipsWhatIsNotATree)
{
    const auto tree = tarvo::valueTreeFromJSON(R"({"_name": "t", "n": 2, "x": 1.5, "b": true,
        "_children": [{"_name": "c"}, 5, "text", [1], {"_name": "d"}],
        "base64:bad": "not base64 at all", "base64:": "1.AA"})");
    ASSERT_TRUE(tree.isValid());
    EXPECT_TRUE(tree["n"].isInt());
    EXPECT_TRUE(tree["x"].isDouble());
    EXPECT_TRUE(tree["b"].isBool());
    // Only the two object entries in "_children" become child trees; 5, "text" and [1] are
    // skipped, which is why "d" sits at index 1.
    ASSERT_EQ(tree.getNumChildren(), 2);
    EXPECT_EQ(tree.getChild(1).getType().toString(), "d");
    // Only n, x and b remain; undecodable base64 and a base64 key with an empty name are both
    // dropped.
    EXPECT_EQ(tree.getNumProperties(), 3);

    const auto noChildren = tarvo::valueTreeFromJSON(R"({"_name": "leaf", "a": "1"})");
    ASSERT_TRUE(noChildren.isValid());
    EXPECT_EQ(noChildren.getNumChildren(), 0);
}

TEST(ValueTreeFromJSON, TextThatIsNoObjectGivesAnInvalidTree)
{
    // Empty text, arrays, plain numbers and strings, and broken objects all give an invalid tree.
    for (const auto* text : {"", "[1, 2]", "42", "\"text\"", "{", "{\"_name\": }", "nonsense"})
        EXPECT_FALSE(tarvo::valueTreeFromJSON(text).isValid()) << text;
    EXPECT_FALSE(tarvo::valueTreeFromVar(juce::var(3)).isValid());
    EXPECT_FALSE(tarvo::valueTreeFromVar(juce::Array<juce::var>{}).isValid());
}

TEST(ValueTreeFromJSON, RefusesNestingBeyondTheBoundButNotBracketsInStrings)
{
    const auto nestedChildren = [](int levels)
    {
        juce::String json;
        for (int i = 0; i < levels; ++i)
            json << "{\"_name\": \"n\", \"_children\": [";
        json << "{\"_name\": \"leaf\"}";
        for (int i = 0; i < levels; ++i)
            json << "]}";
        return json;
    };
    // Each tree level takes two brackets: the object and its child array.
    const auto deepest = tarvo::valueTreeFromJSON(nestedChildren(tarvo::maxJsonDepth / 2 - 1));
    ASSERT_TRUE(deepest.isValid());
    EXPECT_FALSE(tarvo::valueTreeFromJSON(nestedChildren(tarvo::maxJsonDepth / 2 + 1)).isValid());
    // A million unmatched opening brackets are refused too.
    EXPECT_FALSE(tarvo::valueTreeFromJSON(juce::String::repeatedString("[", 1000000)).isValid());

    const auto brackets = juce::String::repeatedString("[{", 2000);
    // The escaped quote at the end must not close the string early, and none of the 4000 brackets
    // inside the string count toward the depth.
    const auto tree = tarvo::valueTreeFromJSON("{\"_name\": \"t\", \"s\": \"" + brackets + "\\\"\"}");
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(tree["s"].toString(), brackets + "\"");
}
} // namespace

// Property lists read into dynamic values: every element kind, dictionaries
// taken in pairs, and documents the reader refuses.

#include "util/data/PropertyList.h"

#include "SameValue.h"

#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// Checks tarvo::parsePlist on documents written in this file, on a file and on an already parsed
// XmlElement. Each value case is wrapped in a one-key dictionary and compared with sameValue, so
// that the kind of value must match as well as its content. The tests pin down several rules.
// Integers are promoted to int64 beyond the int range and clamped on overflow. Dates stay as text.
// Base64 data ignores whitespace and stops at a foreign character. Dictionary children are paired
// in order. A document without a top-level dictionary, or with a document type that has an
// internal subset, reads as void.
const char* const header = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)";

juce::String plistWith(const juce::String& dictBody)
{
    // Appends the dictionary body directly after the standard header, so any test can put an
    // unfinished body in it.
    return juce::String(header) + "<dict>" + dictBody + "</dict></plist>";
}

juce::var binary(std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
    {
        // Each value from 0 to 255 is narrowed to one byte, so the block holds exactly the listed
        // bytes.
        const auto byte = static_cast<char>(b);
        block.append(&byte, 1);
    }
    return block;
}

struct ValueCase
{
    // The XML text of a single value element, placed after the key "v".
    const char* element;
    // What the reader must produce, compared by kind as well as by value.
    juce::var expected;
};

TEST(PropertyList, ReadsEveryElementKind)
{
    // Some of the cases trace limits. 2147483648 is one above the int maximum and becomes int64.
    // 99999999999999999999 overflows int64 and is clamped to its maximum. "12abc" keeps its
    // leading digits. Base64 decoding stops at "*", so only the three bytes before it remain. A
    // uid element reads as void.
    const std::vector<ValueCase> cases = {
        {"<string>a &amp; b</string>", "a & b"},
        {"<string><![CDATA[<raw>]]> text</string>", "<raw> text"},
        {"<string/>", ""},
        {"<date>2024-05-01T12:30:00Z</date>", "2024-05-01T12:30:00Z"},
        {"<real>-6.5</real>", -6.5},
        {"<real>1e3</real>", 1000.0},
        {"<integer>42</integer>", 42},
        {"<integer> -7 </integer>", -7},
        {"<integer>2147483648</integer>", juce::var(juce::int64(2147483648LL))},
        {"<integer>-9223372036854775808</integer>", juce::var(std::numeric_limits<juce::int64>::min())},
        {"<integer>99999999999999999999</integer>", juce::var(std::numeric_limits<juce::int64>::max())},
        {"<integer>12abc</integer>", 12},
        {"<true/>", true},
        {"<false/>", false},
        {"<data>AAEC</data>", binary({0, 1, 2})},
        {"<data>\n\tAAECAw\n\tQF\n\t</data>", binary({0, 1, 2, 3, 4, 5})},
        {"<data>AAEC*AwQF</data>", binary({0, 1, 2})},
        {"<data></data>", binary({})},
        {"<array><integer>1</integer><string>x</string><array/></array>",
         juce::Array<juce::var>{1, "x", juce::Array<juce::var>()}},
        {"<uid>3</uid>", juce::var()},
    };
    for (const auto& c : cases)
    {
        const auto read = tarvo::parsePlist(plistWith(juce::String("<key>v</key>") + c.element));
        ASSERT_TRUE(read.isObject()) << c.element;
        // sameValue is used rather than var's own ==, so that 42 read as a double, or binary data
        // read as text, would fail.
        EXPECT_TRUE(tarvo::test::sameValue(read["v"], c.expected))
            << c.element << " read as " << juce::JSON::toString(read["v"], true);
    }
}

TEST(PropertyList, DictionariesPairTheirChildrenInOrder)
{
    // The children are taken two at a time. An element in a key position that is not named key
    // still gives its text as the name, here "a". An empty key drops its value. A key with no
    // value after it is dropped, both inside the inner dictionary and at the end.
    const auto read =
        tarvo::parsePlist(plistWith("<key>b</key><integer>1</integer>"
                                    "<anything>a</anything><integer>2</integer>"
                                    "<key></key><integer>3</integer>"
                                    "<key>inner</key><dict><key>c</key><true/><key>odd</key></dict>"
                                    "<key>lastKeyWithoutValue</key>"));
    auto* object = read.getDynamicObject();
    ASSERT_NE(object, nullptr);
    const auto& properties = object->getProperties();
    // Only b, a and inner survive, and they stay in document order.
    ASSERT_EQ(properties.size(), 3);
    EXPECT_EQ(properties.getName(0).toString(), "b");
    EXPECT_EQ(properties.getName(1).toString(), "a");
    EXPECT_EQ(properties.getName(2).toString(), "inner");
    EXPECT_EQ(read["a"], juce::var(2));
    ASSERT_TRUE(read["inner"].isObject());
    EXPECT_EQ(read["inner"].getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ(read["inner"]["c"], juce::var(true));
}

TEST(PropertyList, ReadsVoidWithoutATopLevelDictionary)
{
    // Covers an empty text, text that is not XML, roots holding an array or a string instead of a
    // dictionary, and a dictionary that is never closed.
    const char* documents[] = {
        "",
        "not xml",
        "<plist version=\"1.0\"><array><string>x</string></array></plist>",
        "<plist version=\"1.0\"><string>x</string></plist>",
        "<plist version=\"1.0\"><dict><key>open</key>",
    };
    for (const auto* document : documents)
        EXPECT_TRUE(tarvo::parsePlist(juce::String(document)).isVoid()) << document;

    // The first dictionary under the root counts, whatever precedes it.
    const auto read =
        tarvo::parsePlist(juce::String("<plist><array/><dict><key>k</key><true/></dict></plist>"));
    EXPECT_EQ(read["k"], juce::var(true));
}

TEST(PropertyList, RefusesDocumentTypesWithDefinitionsOfTheirOwn)
{
    // Each document type has a bracketed internal subset, and the reader refuses it even when the
    // subset is empty, as in the last case.
    const char* documents[] = {
        R"(<!DOCTYPE plist [<!ENTITY a "aaaaaaaaaa">]><plist><dict><key>k</key><string>&a;</string></dict></plist>)",
        R"(<!DOCTYPE plist SYSTEM "file:///etc/passwd" [<!ENTITY x SYSTEM "file:///etc/passwd">]><plist><dict/></plist>)",
        R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "x.dtd" [ ]><plist><dict/></plist>)",
    };
    for (const auto* document : documents)
        EXPECT_TRUE(tarvo::parsePlist(juce::String(document)).isVoid()) << document;

    // A document type that only names an external definition, with no bracketed subset, is still
    // accepted.
    EXPECT_TRUE(tarvo::parsePlist(juce::String(R"(<!DOCTYPE plist SYSTEM "PropertyList-1.0.dtd">
        <plist><dict><key>k</key><integer>1</integer></dict></plist>)"))
                    .isObject());
}

TEST(PropertyList, ReadsFilesAndParsedElements)
{
    const auto file = juce::File::createTempFile("plist");
    ASSERT_TRUE(file.replaceWithText(plistWith("<key>k</key><string>v</string>")));
    EXPECT_EQ(tarvo::parsePlist(file)["k"], juce::var("v"));
    file.deleteFile();
    // Once the file is deleted, reading it gives void instead of failing.
    EXPECT_TRUE(tarvo::parsePlist(file).isVoid());

    // A caller-built element needs no XML header or document type to be read.
    juce::XmlElement root("plist");
    auto* dict = root.createNewChildElement("dict");
    dict->createNewChildElement("key")->addTextElement("n");
    dict->createNewChildElement("integer")->addTextElement("5");
    EXPECT_EQ(tarvo::parsePlist(root)["n"], juce::var(5));
}

TEST(PropertyList, NestingIsBoundedForDocumentsBuiltByTheCaller)
{
    juce::XmlElement root("plist");
    auto* element = root.createNewChildElement("dict");
    element->createNewChildElement("key")->addTextElement("k");
    element = element->createNewChildElement("array");
    // 5000 nested arrays built in memory still produce the top-level object, with an array under
    // "k".
    for (int i = 0; i < 5000; ++i)
        element = element->createNewChildElement("array");
    const auto read = tarvo::parsePlist(root);
    ASSERT_TRUE(read.isObject());
    EXPECT_TRUE(read["k"].isArray());

    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<array>";
    // The same depth written as text reads as void for the whole document.
    EXPECT_TRUE(tarvo::parsePlist(plistWith("<key>k</key>" + deep)).isVoid());
}
} // namespace

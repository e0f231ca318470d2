// The lenient reader of outside XML: what it reads (as the framework's own
// parser reads it), what it refuses, and that no document makes it or the
// tree it hands back recurse without bound.

#include "util/xml/LenientXml.h"

#include "support/HostileXml.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarvo;
using tarvo::test::HostileXml;

namespace
{
// Builds openCount "<a>" tags, then innermost, then closeCount "</a>" tags. With fewer closes than
// opens the text stays unclosed: nested(2, "<b/>", 1) gives "<a><a><b/></a>".
std::string nested(int openCount, const std::string& innermost, int closeCount)
{
    std::string text;
    for (int i = 0; i < openCount; ++i)
        text += "<a>";
    text += innermost;
    for (int i = 0; i < closeCount; ++i)
        text += "</a>";
    return text;
}

// Reads the bytes as UTF-8, so expected strings written with non-ASCII bytes compare character by
// character.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}
} // namespace

//==============================================================================
// Well-formed documents read into the same tree as the framework's parser
// makes of them.

class ReadsLikeTheFramework : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ReadsLikeTheFramework, GivesTheSameTree)
{
    const auto document = utf8(GetParam());
    // juce::parseXML is the reference, so every case listed must be one the framework itself
    // reads.
    const auto reference = juce::parseXML(document);
    ASSERT_NE(reference, nullptr) << "the framework must read this one";

    const auto ours = LenientXml::parse(document);
    ASSERT_NE(ours, nullptr);
    // Comparing the serialised trees covers tag names, attribute order and values, and text after
    // entity and CDATA handling.
    EXPECT_EQ(ours->toString(), reference->toString());
}

// Cases covered: a declaration with comments and processing instructions before the element, an
// attribute holding escaped XML with CR/LF references, single quotes with apostrophe entities, '<'
// and '>' inside values, CDATA, CR handling, numeric and odd-cased references, non-ASCII text,
// white-space-only and mixed content, names with ':', '.', '-' and '_', spaces around '=', and
// content after the document element.
INSTANTIATE_TEST_SUITE_P(
    LenientXml, ReadsLikeTheFramework,
    ::testing::Values(
        "<state/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<state valueTree=\"&lt;?xml "
        "version=&quot;1.0&quot; "
        "encoding=&quot;UTF-8&quot;?&gt;&#13;&#10;&#13;&#10;&lt;state "
        "width=&quot;400&quot;/&gt;&#13;&#10;\"\r\n"
        "       program=\"0\">\r\n  <param uid=\"ab\" val=\"1.0\"/>\r\n  <param uid=\"level\" "
        "val=\"-6.25\"/>\r\n</state>\r\n",
        "<!-- first --><?pi x?>\n<a>  <b x='single &apos;quoted&apos;' y=\"a > b < c\"/>text &amp; more"
        "<!-- inside -->still</a>",
        "<rss version=\"2.0\"><channel><item><title>News</title><link> /news/1 </link>"
        "<description><![CDATA[<p>Hi & bye</p>]]></description></item></channel></rss>",
        "<a>line\r\nbreak\rand&#13;kept</a>", "<a>&#x41;&#66;&LT;&Amp;&gt;</a>",
        "<a>\xc3\xa9t\xc3\xa9 &#x1F600; \xe2\x82\xac</a>", "<a>   \r\n  </a>",
        "<a><b/>  mixed  <c>x</c>tail</a>", "<a:b c.d-e_f=\"1\" g = 'spaced'/>",
        "<a>after the document element</a> anything <b>", "<a x=\"several\r\nlines\tand a tab\"/>"));

TEST(LenientXml, ReadsTheDeepestAllowedNestingAndManySiblings)
{
    // maxElementDepth - 1 levels of <a> plus the inner <b> make exactly maxElementDepth elements,
    // the deepest allowed. The case one level deeper is in the refused suite.
    const auto deepest =
        LenientXml::parse(nested(LenientXml::maxElementDepth - 1, "<b/>", LenientXml::maxElementDepth - 1));
    ASSERT_NE(deepest, nullptr);
    const auto* element = deepest.get();
    // depth starts at 1 for the root and adds one for each step down the first-child chain.
    int depth = 1;
    while (element->getFirstChildElement() != nullptr)
    {
        element = element->getFirstChildElement();
        ++depth;
    }
    EXPECT_EQ(depth, LenientXml::maxElementDepth);
    EXPECT_EQ(element->getTagName(), "b");

    std::string wide = "<list>";
    // 200000 siblings show that width is not bounded the way depth is. The first and last n
    // attributes show that order is kept.
    for (int i = 0; i < 200000; ++i)
        wide += "<i n=\"" + std::to_string(i) + "\"/>";
    wide += "</list>";
    const auto list = LenientXml::parse(wide);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getNumChildElements(), 200000);
    EXPECT_EQ(list->getChildElement(0)->getIntAttribute("n"), 0);
    EXPECT_EQ(list->getChildElement(199999)->getIntAttribute("n"), 199999);
}

TEST(LenientXml, AmpersandsThatStartNoReferenceStayAsText)
{
    // The framework would take everything up to the next ';' as an entity name.
    const auto xml = LenientXml::parse("<a>fish &chips; &amp more & less &#xZZ; &#; &#65</a>");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getAllSubText(), "fish &chips; &amp more & less &#xZZ; &#; &#65");
}

TEST(LenientXml, CharacterReferencesToNoCharacterBecomeTheReplacementCharacter)
{
    // Zero, a surrogate, a value above 0x10FFFF and an overflowing decimal reference each become
    // one replacement character. This holds in attribute values and in text alike.
    const auto xml = LenientXml::parse("<a v=\"&#0;&#xD800;&#x110000;&#99999999;\">&#0;</a>");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("v"), utf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));
    EXPECT_EQ(xml->getAllSubText(), utf8("\xef\xbf\xbd"));
}

//==============================================================================
// Documents that are refused.

struct Refused
{
    // Label for the case, printed on failure and turned into its test name.
    const char* what;
    std::string document;
};

// Prints only the label, so large documents such as tooDeep are never dumped into the log.
void PrintTo(const Refused& refused, std::ostream* out)
{
    *out << refused.what;
}

class RefusedDocument : public ::testing::TestWithParam<Refused>
{
};

TEST_P(RefusedDocument, IsNotRead)
{
    // The document is converted from UTF-8 and must give nullptr, never a partial tree.
    EXPECT_EQ(LenientXml::parse(juce::String(juce::CharPointer_UTF8(GetParam().document.c_str()))), nullptr);
}

// One level past the limit: maxElementDepth levels of <a> around the inner <b>.
const auto tooDeep = nested(LenientXml::maxElementDepth, "<b/>", LenientXml::maxElementDepth);

// Builds one empty element with count distinct attributes. For example, attributes(2) gives <a
// a0="" a1=""/>.
std::string attributes(int count)
{
    std::string element = "<a";
    for (int i = 0; i < count; ++i)
        element += " a" + std::to_string(i) + "=\"\"";
    return element + "/>";
}

// Refused cases: no element at all, text before it, unbalanced or mismatched tags, malformed or
// repeated attributes, markup inside a tag, a slash not directly before '>', a bad name start or a
// gap after '<', anything unterminated, markup declarations and document types by default, and one
// past each limit. The lambda names each case from its label.
INSTANTIATE_TEST_SUITE_P(
    LenientXml, RefusedDocument,
    ::testing::Values(
        Refused{"empty", ""}, Refused{"white space", " \r\n"}, Refused{"text", "level=6"},
        Refused{"text before the element", "x<a/>"}, Refused{"unclosed", "<a><b></b>"},
        Refused{"end tag of another element", "<a><b></a></b>"}, Refused{"end tag only", "</a>"},
        Refused{"unquoted value", "<a x=1/>"}, Refused{"attribute without value", "<a x/>"},
        Refused{"unterminated value", "<a x=\"1/>"}, Refused{"repeated attribute", "<a x=\"1\" x=\"2\"/>"},
        Refused{"comment inside a tag", "<a <!-- c -->/>"},
        Refused{"processing instruction inside a tag", "<a <?p \" ?>/>"},
        Refused{"slash before blank", "<a/ >"}, Refused{"name starting with a digit", "<1a/>"},
        Refused{"gap after the bracket", "<a>< b/></a>"}, Refused{"unterminated comment", "<a><!-- open</a>"},
        Refused{"unterminated CDATA", "<a><![CDATA[ open</a>"},
        Refused{"unterminated declaration", "<?xml version=\"1.0\"<a/>"},
        Refused{"markup declaration in content", "<a><!ELEMENT a ANY></a>"},
        Refused{"document type", "<!DOCTYPE a><a/>"}, Refused{"one element too deep", tooDeep},
        Refused{"one attribute too many", attributes(LenientXml::maxAttributesPerElement + 1)}),
    [](const auto& paramInfo) { return tarvo::test::testNameOf(paramInfo.param.what); });

TEST(LenientXml, ReadsAsManyAttributesAsAllowed)
{
    // Exactly maxAttributesPerElement attributes are read, so the attribute limit is inclusive.
    const auto xml = LenientXml::parse(attributes(LenientXml::maxAttributesPerElement));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getNumAttributes(), LenientXml::maxAttributesPerElement);
}

//==============================================================================
// Malformed tags that hide deep nesting from a check in front of a recursive
// parser are refused, and the reader itself never recurses.

class HostileDocument : public ::testing::TestWithParam<HostileXml>
{
};

TEST_P(HostileDocument, IsRefusedWithoutHarm)
{
    // Each hostile document comes from the shared support list. It passes when it is refused with
    // nullptr.
    EXPECT_EQ(LenientXml::parse(juce::String(GetParam().document)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(LenientXml, HostileDocument, ::testing::ValuesIn(tarvo::test::hostileXmlDocuments()),
                         [](const auto& paramInfo) { return tarvo::test::testNameOf(paramInfo.param.what); });

TEST(LenientXml, DeepNestingIsRefusedWithoutRecursion)
{
    // A million open tags, first without and then with their million close tags. Both must be
    // refused by the depth limit.
    for (const auto& document : {nested(1000000, "", 0), nested(1000000, "", 1000000)})
        EXPECT_EQ(LenientXml::parse(juce::String(document)), nullptr);
}

//==============================================================================
// Document types: refused unless asked for, and then never more than skipped.

TEST(LenientXml, DocumentTypeLineIsReadOnlyWhenAllowed)
{
    const char* propertyList = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer></dict></plist>";
    // By default the document type line alone makes the whole document refused.
    EXPECT_EQ(LenientXml::parse(propertyList), nullptr);

    // With externalOnly, a DOCTYPE carrying a public identifier and a URI is passed over, and the
    // element after it is read as usual.
    const auto xml = LenientXml::parse(propertyList, LenientXml::DocumentType::externalOnly);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "plist");
    EXPECT_EQ(xml->getChildByName("dict")->getChildByName("integer")->getAllSubText(), "1");
}

TEST(LenientXml, AllowedDocumentTypeDeclaresNothing)
{
    const auto externalOnly = LenientXml::DocumentType::externalOnly;
    // Accepted forms: a bare name, a space before '>', a DOCTYPE after a declaration and a
    // comment, and PUBLIC followed by two quoted strings.
    for (const auto* allowed :
         {"<!DOCTYPE s><s/>", "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE s >\n<s/>",
          "<!DOCTYPE s PUBLIC 'id' 'uri'><s/>"})
        EXPECT_NE(LenientXml::parse(allowed, externalOnly), nullptr) << allowed;

    // Whatever it names stays unread, and entities stay text.
    const auto system = LenientXml::parse("<!DOCTYPE s SYSTEM \"/etc/hostname\"><s>&e;</s>", externalOnly);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getAllSubText(), "&e;");

    // Refused even with externalOnly: any bracketed internal subset, even an empty one, a second
    // DOCTYPE, an unterminated or '['-holding identifier, a missing '>', PUBLIC with one string,
    // no name, and a DOCTYPE inside the element.
    for (const auto* refused :
         {"<!DOCTYPE s [<!ENTITY e \"x&e;\">]><s>&e;</s>", "<!DOCTYPE s SYSTEM \"a\" [ ]><s/>",
          "<!DOCTYPE a><!DOCTYPE a><a/>", "<!DOCTYPE s SYSTEM \"unterminated><s/>", "<!DOCTYPE s <s/>",
          "<!DOCTYPE s PUBLIC \"id\"><s/>", "<!DOCTYPE s SYSTEM \"[\"><s/>", "<!DOCTYPE><s/>",
          "<s><!DOCTYPE s></s>"})
        EXPECT_EQ(LenientXml::parse(refused, externalOnly), nullptr) << refused;
}

//==============================================================================
// Bytes as they arrive.

TEST(LenientXml, BytesAreReadAsUtf8AfterAByteOrderMark)
{
    // The leading byte order mark is dropped, and the rest is decoded as UTF-8.
    const std::string withMark = "\xef\xbb\xbf<a n=\"\xc3\xa9\"/>";
    const auto marked = LenientXml::parse(withMark.data(), withMark.size());
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->getStringAttribute("n"), utf8("\xc3\xa9"));

    // Malformed UTF-8 does not refuse the document. The expected value keeps the '(' and has a
    // replacement character where each bad sequence was.
    const std::string broken = "<a n=\"\xc3\x28\xff\"/>";
    const auto replaced = LenientXml::parse(broken.data(), broken.size());
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->getStringAttribute("n"), utf8("\xef\xbf\xbd(\xef\xbf\xbd"));
}

TEST(LenientXml, NoBytesOrTooManyAreNotRead)
{
    // A null pointer or a zero length gives nullptr without reading anything.
    EXPECT_EQ(LenientXml::parse(nullptr, 10), nullptr);
    EXPECT_EQ(LenientXml::parse("<a/>", 0), nullptr);

    std::string large = "<a>";
    // resize pads with spaces to maxDocumentBytes - 4. The four bytes of "</a>" then bring the
    // total to exactly maxDocumentBytes, which is accepted.
    large.resize(LenientXml::maxDocumentBytes - 4, ' ');
    large += "</a>";
    EXPECT_NE(LenientXml::parse(large.data(), large.size()), nullptr);
    // One more space makes maxDocumentBytes + 1, which is refused, so the byte limit is inclusive.
    large.insert(3, " ");
    EXPECT_EQ(LenientXml::parse(large.data(), large.size()), nullptr);
}

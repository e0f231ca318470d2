// Documents that bring many distinct names (element, attribute and key
// names), through every reader of outside data: each is refused after a
// bounded number of names, leaves the process-wide pool of names as it was,
// and documents read one after another do not make the pool grow. Documents
// within the bounds read in full.

#include "support/HeapInUse.h"
#include "support/NameFloods.h"
#include "util/data/MessagePack.h"
#include "util/data/OutsideNames.h"
#include "util/data/PropertyList.h"
#include "util/data/ValueTreeJson.h"
#include "util/xml/LenientXml.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{
using tarvo::test::heapInUse;

struct Reader
{
    const char* what;
    std::string (*flood)(int count, const std::string& prefix);
    /** True when the reader made something of the bytes. */
    bool (*reads)(const std::string& bytes);
};

void PrintTo(const Reader& reader, std::ostream* out)
{
    *out << reader.what;
}

bool readsXml(const std::string& bytes)
{
    return tarvo::LenientXml::parse(bytes.data(), bytes.size()) != nullptr;
}

bool readsMessagePack(const std::string& bytes)
{
    return !tarvo::fromMessagePack(juce::MemoryBlock(bytes.data(), bytes.size())).isVoid();
}

bool readsPlist(const std::string& bytes)
{
    return tarvo::parsePlist(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()))).isObject();
}

bool readsJson(const std::string& bytes)
{
    return tarvo::valueTreeFromJSON(juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())))
        .isValid();
}

const Reader readers[] = {
    {"XmlElementNames", tarvo::test::xmlElementFlood, readsXml},
    {"XmlAttributeNames", tarvo::test::xmlAttributeFlood, readsXml},
    {"MessagePackMapKeys", tarvo::test::messagePackKeyFlood, readsMessagePack},
    {"PlistDictionaryKeys", tarvo::test::plistKeyFlood, readsPlist},
    {"JsonObjectKeys", tarvo::test::jsonKeyFlood, readsJson},
};

class NameFlood : public ::testing::TestWithParam<Reader>
{
};

/** What is left on the heap after reading: in the pool, where nothing else holds it. */
size_t heapLeftBy(const std::function<void()>& read)
{
    const auto before = heapInUse();
    read();
    const auto after = heapInUse();
    return *after > *before ? *after - *before : 0;
}
} // namespace

TEST_P(NameFlood, IsRefusedHavingMadeNoMoreNamesThanTheBound)
{
    if (!heapInUse())
        GTEST_SKIP() << "the heap in use cannot be asked here";

    // 100,000 names in the pool would hold several megabytes; the bound
    // lets a refused document leave at most a few hundred kilobytes.
    const auto flood = GetParam().flood(100000, "refused");
    bool read = true;
    const auto left = heapLeftBy([&] { read = GetParam().reads(flood); });
    EXPECT_FALSE(read);
    EXPECT_LT(left, 1536u * 1024u);
}

TEST_P(NameFlood, DocumentAfterDocumentLeavesThePoolBounded)
{
    if (!heapInUse())
        GTEST_SKIP() << "the heap in use cannot be asked here";

    // Each document is within the bounds and reads, and brings 1,000 names
    // no earlier one had; once dropped, nothing holds them but the pool.
    const auto readOne = [&](int document)
    { EXPECT_TRUE(GetParam().reads(GetParam().flood(1000, "d" + std::to_string(document)))); };
    for (int document = 0; document < 40; ++document)
        readOne(document);

    const auto left = heapLeftBy(
        [&]
        {
            for (int document = 40; document < 240; ++document)
                readOne(document);
        });
    // 200,000 names kept would hold ten megabytes.
    EXPECT_LT(left, 3u * 1024u * 1024u);
}

TEST_P(NameFlood, ManyRepeatsOfAFewThousandNamesRead)
{
    // The bound counts distinct names, not their uses: twenty copies of a
    // document of 2,000 names is still a document of 2,000 names.
    std::string document = GetParam().flood(2000, "repeated");
    if (GetParam().reads == readsXml)
    {
        const auto body = document.substr(3, document.size() - 7); // inside <r>…</r>
        document = "<r>";
        for (int copy = 0; copy < 20; ++copy)
            document += body;
        document += "</r>";
    }
    EXPECT_TRUE(GetParam().reads(document));
}

INSTANTIATE_TEST_SUITE_P(Readers, NameFlood, ::testing::ValuesIn(readers),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.what); });

TEST(NameFloodBounds, XmlReadsExactlyUpToItsDistinctNames)
{
    const auto max = static_cast<int>(tarvo::LenientXml::maxDistinctNames);
    // The root "r" is a name too.
    EXPECT_TRUE(readsXml(tarvo::test::xmlElementFlood(max - 1)));
    EXPECT_FALSE(readsXml(tarvo::test::xmlElementFlood(max)));
}

TEST(NameFloodBounds, ObjectsReadExactlyUpToTheirKeys)
{
    const auto messagePackMap = [](int keys)
    {
        juce::DynamicObject::Ptr object(new juce::DynamicObject());
        for (int i = 0; i < keys; ++i)
            object->setProperty("k" + juce::String(i), i);
        const auto bytes = tarvo::toMessagePack(object.get());
        return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
    };
    const auto plistDict = [](int keys)
    {
        std::string xml = "<plist><dict>";
        for (int i = 0; i < keys; ++i)
            xml += "<key>k" + std::to_string(i) + "</key><integer>1</integer>";
        return xml + "</dict></plist>";
    };
    const auto jsonObject = [](int keys)
    {
        std::string json = "{\"_name\":\"t\"";
        for (int i = 1; i < keys; ++i)
            json += ",\"k" + std::to_string(i) + "\":1";
        return json + "}";
    };

    const auto max = tarvo::maxKeysPerObject;
    EXPECT_TRUE(readsMessagePack(messagePackMap(max)));
    EXPECT_FALSE(readsMessagePack(messagePackMap(max + 1)));
    EXPECT_TRUE(readsPlist(plistDict(max)));
    EXPECT_FALSE(readsPlist(plistDict(max + 1)));
    EXPECT_TRUE(readsJson(jsonObject(max)));
    EXPECT_FALSE(readsJson(jsonObject(max + 1)));
}

TEST(NameFloodBounds, JsonKeysInSingleQuotedStringsDoNotHideNesting)
{
    // The framework's reader takes single-quoted strings too: a closing
    // bracket inside one must not be taken for the end of a level, or the
    // reader recurses through 200,000 levels.
    std::string json = "{\"_name\":\"t\",\"a\":[";
    for (int i = 0; i < 200000; ++i)
        json += "'}]',[";
    EXPECT_FALSE(readsJson(json));
}

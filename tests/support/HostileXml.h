#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarvo::test
{
/** A document built to make a nesting check disagree with the parser behind
    it: a malformed tag whose quote, comment or section hides the hundreds of
    thousands of open tags that follow from a check that skips quoted text.
    A recursive parser that descends through them overflows its stack. */
struct HostileXml
{
    const char* what;
    std::string document;
};

/** Test names and failures show what it is, not its bytes. */
inline void PrintTo(const HostileXml& hostile, std::ostream* out)
{
    *out << hostile.what;
}

inline std::string openTags(int count)
{
    std::string tags;
    tags.reserve(static_cast<size_t>(count) * 3);
    for (int i = 0; i < count; ++i)
        tags += "<a>";
    return tags;
}

/** Each malformed tag inside a "state" document, followed by deep nesting. */
inline std::vector<HostileXml> hostileXmlDocuments()
{
    const struct
    {
        const char* what;
        const char* tag;
    } tricks[] = {
        {"quote in an unquoted value", "<a x=y\">"},
        {"single quote in an unquoted value", "<a x=y'>"},
        {"quote where the equals sign is missing", "<a x \">"},
        {"comment with a quote inside a tag", "<a <!-- \" -->>"},
        {"comment with a single quote between attributes", "<a x=\"1\"<!-- ' -->>"},
        {"CDATA with a quote inside a tag", "<a <![CDATA[ \" ]]>>"},
        {"gap after the angle bracket", "< a x=y\">"},
    };

    const auto deep = openTags(200000);
    std::vector<HostileXml> documents;
    for (const auto& trick : tricks)
        documents.push_back({trick.what, std::string("<state program=\"4\">") + trick.tag + deep});
    return documents;
}

/** A readable name for a parameterised test. */
inline std::string testNameOf(const char* what)
{
    std::string name;
    for (const char* c = what; *c != 0; ++c)
        name += (*c == ' ' || *c == '-') ? '_' : *c;
    return name;
}
} // namespace tarvo::test

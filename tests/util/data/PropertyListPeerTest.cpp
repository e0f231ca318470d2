// Property lists against libplist: the same documents, and the documents
// that plistutil writes back from their binary form, read by both to equal
// values.

#include "util/data/PropertyList.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <plist/plist.h>

namespace
{
// Checks the property-list reader against libplist, a second reader of the same format, on every
// fixture under TARVO_PLIST_FIXTURES. Each document is parsed by both readers, and the recursive
// difference function walks libplist's node tree next to our dynamic value. It returns the path of
// the first disagreement, or an empty string when the two agree. The second test first sends each
// fixture through the plistutil command line tool, to binary and back to XML. It then checks the
// rewritten text against libplist's reading of it and against libplist's reading of the original
// fixture.
juce::File fixtures()
{
    return juce::File(TARVO_PLIST_FIXTURES);
}

/** Runs plistutil with an argument list (no shell); true when it succeeded. */
bool plistutil(const juce::StringArray& arguments)
{
    // The arguments go to the process as a list, so paths with spaces need no quoting.
    juce::StringArray command{"plistutil"};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command))
        return false;
    // Reads the child's output until the pipe closes, so a child that writes a lot cannot block on
    // a full pipe before it exits.
    process.readAllProcessOutput();
    // Waits at most 60000 ms, which is one minute; a timeout counts as failure just like a
    // non-zero exit code.
    return process.waitForProcessToFinish(60000) && process.getExitCode() == 0;
}

struct PeerDocument
{
    // Parses the XML with libplist; if parsing fails, root stays null, and the tests assert on
    // that before they compare anything.
    explicit PeerDocument(const juce::String& xml)
    {
        const auto* text = xml.toRawUTF8();
        // The length passed is in UTF-8 bytes, not in characters, so text with non-ASCII
        // characters is not cut short.
        plist_from_xml(text, static_cast<uint32_t>(xml.getNumBytesAsUTF8()), &root);
    }
    ~PeerDocument()
    {
        // Freed only when parsing produced a tree.
        if (root != nullptr)
            plist_free(root);
    }
    plist_t root = nullptr;
};

/** Seconds since 1970 of a plist date text. */
juce::int64 secondsOf(const juce::String& isoText)
{
    // The milliseconds are divided down to whole seconds, because the date check below ignores
    // libplist's microseconds.
    return juce::Time::fromISO8601(isoText).toMilliseconds() / 1000;
}

/** Empty when ours equals the peer's node; otherwise where they differ. */
juce::String difference(const juce::var& ours, plist_t node, const juce::String& path)
{
    // Prefixes the dotted path built up by the recursion, for example "a.plist.items[2]: array
    // size".
    const auto mismatch = [&](const juce::String& what) { return path + ": " + what; };
    switch (plist_get_node_type(node))
    {
    case PLIST_BOOLEAN:
    {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        // The reader must produce a real boolean value, not a number that only converts to the
        // same truth value.
        return ours.isBool() && static_cast<bool>(ours) == (value != 0) ? juce::String()
                                                                        : mismatch("boolean");
    }
    case PLIST_UINT:
    {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        const auto expected = static_cast<juce::int64>(value);
        // Our reader stores small integers as int and larger ones as int64, so either kind is
        // accepted when the number matches.
        return (ours.isInt() || ours.isInt64()) && static_cast<juce::int64>(ours) == expected
                   ? juce::String()
                   : mismatch("integer " + juce::String(expected) + " read as " + ours.toString());
    }
    case PLIST_REAL:
    {
        double value = 0;
        plist_get_real_val(node, &value);
        // The comparison is exact; the 17 significant digits in the message tell apart doubles
        // that only differ in their last bits.
        return ours.isDouble() && static_cast<double>(ours) == value
                   ? juce::String()
                   : mismatch("real " + juce::String(value, 17) + " read as " + ours.toString());
    }
    case PLIST_STRING:
    {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        // libplist hands back an allocated copy, so the text is copied into a juce::String before
        // the copy is freed.
        const auto expected = juce::String::fromUTF8(value);
        free(value);
        return ours.isString() && ours.toString() == expected ? juce::String()
                                                              : mismatch("string " + expected);
    }
    case PLIST_DATE:
    {
        int32_t seconds = 0;
        int32_t micros = 0;
        plist_get_date_val(node, &seconds, &micros);
        const juce::int64 since1970 = seconds + 978307200LL; // libplist counts from 2001
        // Our reader keeps dates as their ISO text, so the comparison parses that text and matches
        // it to the second.
        return ours.isString() && secondsOf(ours.toString()) == since1970
                   ? juce::String()
                   : mismatch("date " + ours.toString());
    }
    case PLIST_DATA:
    {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        // The bytes are copied into the block before libplist's buffer is freed.
        const juce::MemoryBlock expected(value, static_cast<size_t>(length));
        free(value);
        return ours.getBinaryData() != nullptr && *ours.getBinaryData() == expected
                   ? juce::String()
                   : mismatch("data of " + juce::String(static_cast<juce::int64>(length)) + " bytes");
    }
    case PLIST_ARRAY:
    {
        const auto* elements = ours.getArray();
        // The sizes are checked first, so the indexed walk below stays inside both arrays.
        if (elements == nullptr || elements->size() != static_cast<int>(plist_array_get_size(node)))
            return mismatch("array size");
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
        {
            auto found = difference((*elements)[static_cast<int>(i)], plist_array_get_item(node, i),
                                    path + "[" + juce::String(i) + "]");
            if (found.isNotEmpty())
                return found;
        }
        return {};
    }
    case PLIST_DICT:
    {
        auto* object = ours.getDynamicObject();
        // With equal counts, finding each libplist key among our properties means the two key sets
        // are the same; key order is not compared.
        if (object == nullptr ||
            object->getProperties().size() != static_cast<int>(plist_dict_get_size(node)))
            return mismatch("dictionary size");
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        juce::String found;
        for (;;)
        {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            if (value == nullptr)
                break;
            const auto name = juce::String::fromUTF8(key);
            free(key);
            // After the first mismatch the loop keeps going, so that every key string libplist
            // allocates is still freed, but only the first difference is kept.
            if (found.isEmpty())
                found = object->hasProperty(name)
                            ? difference(object->getProperty(name), value, path + "." + name)
                            : mismatch("no key " + name);
        }
        free(iterator);
        return found;
    }
    default:
        // Any other node kind, for example a UID, counts as a difference.
        return mismatch("a node kind the fixtures do not use");
    }
}

TEST(PropertyListPeer, OursAndLibplistReadTheFixturesAlike)
{
    const auto files = fixtures().findChildFiles(juce::File::findFiles, false, "*.plist");
    // Guards against an empty or wrong fixture directory, which would otherwise let the loop pass
    // without checking anything.
    ASSERT_GE(files.size(), 4);
    for (const auto& file : files)
    {
        const auto xml = file.loadFileAsString();
        PeerDocument peer(xml);
        ASSERT_NE(peer.root, nullptr) << file.getFileName();
        // Both reading paths are checked: from the file and from its already loaded text.
        EXPECT_EQ(difference(tarvo::parsePlist(file), peer.root, file.getFileName()), "");
        EXPECT_EQ(difference(tarvo::parsePlist(xml), peer.root, file.getFileName()), "");
    }
}

TEST(PropertyListPeer, DocumentsThatPlistutilWritesFromBinaryReadAlike)
{
    // Gives a fresh name that does not exist yet; that name is then created as a directory to hold
    // the converted files.
    const auto work = juce::File::createTempFile("plists");
    ASSERT_TRUE(work.createDirectory());
    for (const auto& file : fixtures().findChildFiles(juce::File::findFiles, false, "*.plist"))
    {
        const auto binary = work.getChildFile(file.getFileNameWithoutExtension() + ".bin");
        const auto rewritten = work.getChildFile(file.getFileName());
        ASSERT_TRUE(plistutil({"-i", file.getFullPathName(), "-o", binary.getFullPathName(), "-f", "bin"}));
        // A binary property list starts with the "bplist" magic bytes, so this proves the first
        // conversion really wrote binary.
        ASSERT_TRUE(binary.loadFileAsString().startsWith("bplist"));
        ASSERT_TRUE(
            plistutil({"-i", binary.getFullPathName(), "-o", rewritten.getFullPathName(), "-f", "xml"}));

        const auto xml = rewritten.loadFileAsString();
        PeerDocument peer(xml);
        ASSERT_NE(peer.root, nullptr) << file.getFileName();
        EXPECT_EQ(difference(tarvo::parsePlist(rewritten), peer.root, file.getFileName()), "");
        // And what came through the binary form is what the original said.
        PeerDocument original(file.loadFileAsString());
        // Comparing against libplist's reading of the original fixture shows that nothing was lost
        // on the way through the binary form.
        EXPECT_EQ(difference(tarvo::parsePlist(rewritten), original.root, file.getFileName()), "");
    }
    // The temporary directory is removed only when the loop finishes.
    work.deleteRecursively();
}
} // namespace

// MessagePack writing and reading: the bytes of every form, what comes back,
// and input that lies about its sizes or nests without end.

#include "util/data/MessagePack.h"

#include "SameValue.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;

// Copies a block into a vector so that written bytes can be compared with == and sliced.
Bytes bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const juce::uint8*>(block.getData());
    return Bytes(data, data + block.getSize());
}

juce::MemoryBlock blockOf(const Bytes& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

// Reads two-digit hex pairs separated by single spaces, in steps of three. For example, "cd 01 00"
// gives three bytes. The i + 1 < size check stops at a lone trailing digit.
Bytes hex(const std::string& text)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        bytes.push_back(static_cast<juce::uint8>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Plain ASCII, so the count of characters equals the count of UTF-8 bytes.
juce::String textOfBytes(int count)
{
    return juce::String::repeatedString("x", count);
}

// i % 100 keeps each element a one-byte positive fixint, so the total size is the header plus one
// byte per element. For example, array of 16 gives 3 + 16 = 19.
juce::var arrayOfSize(int size)
{
    juce::Array<juce::var> array;
    for (int i = 0; i < size; ++i)
        array.add(i % 100);
    return array;
}

juce::var objectOfSize(int size)
{
    juce::DynamicObject::Ptr object(new juce::DynamicObject());
    for (int i = 0; i < size; ++i)
        object->setProperty("k" + juce::String(i), i);
    return object.get();
}

// Zero-filled, so only the size shapes the bytes written.
juce::var binaryOfSize(size_t size)
{
    juce::MemoryBlock block(size, true);
    return block;
}

// Comparing only the first bytes plus the total length checks the chosen form of large values
// without listing every byte.
struct WriteCase
{
    const char* what;
    juce::var value;
    Bytes start;       // the first bytes written
    size_t totalBytes; // everything written
};

TEST(MessagePackWriting, UsesTheSmallestFormOfEachKindAtEveryBoundary)
{
    // Worked example for object of 15: one header byte, keys k0 to k9 at three bytes each, k10 to
    // k14 at four bytes each, and fifteen one-byte values, so 1 + 30 + 20 + 15 = 66. Text of 65536
    // needs a five-byte header, giving 65541 in all. An undefined value at the top level must
    // write nothing.
    const std::vector<WriteCase> cases = {
        {"void", juce::var(), hex("c0"), 1},
        {"false", false, hex("c2"), 1},
        {"true", true, hex("c3"), 1},
        {"0", 0, hex("00"), 1},
        {"127", 127, hex("7f"), 1},
        {"128", 128, hex("cc 80"), 2},
        {"255", 255, hex("cc ff"), 2},
        {"256", 256, hex("cd 01 00"), 3},
        {"65535", 65535, hex("cd ff ff"), 3},
        {"65536", 65536, hex("ce 00 01 00 00"), 5},
        {"4294967295", juce::var(juce::int64(4294967295LL)), hex("ce ff ff ff ff"), 5},
        {"4294967296", juce::var(juce::int64(4294967296LL)), hex("cf 00 00 00 01 00 00 00 00"), 9},
        {"64-bit 5", juce::var(juce::int64(5)), hex("05"), 1},
        {"-1", -1, hex("ff"), 1},
        {"-7", -7, hex("f9"), 1},
        {"-8", -8, hex("d0 f8"), 2},
        {"-128", -128, hex("d0 80"), 2},
        {"-129", -129, hex("d3 ff ff ff ff ff ff ff 7f"), 9},
        {"int64 min", juce::var(std::numeric_limits<juce::int64>::min()), hex("d3 80 00 00 00 00 00 00 00"),
         9},
        {"0.5", 0.5, hex("cb 3f e0 00 00 00 00 00 00"), 9},
        {"empty text", juce::String(), hex("a0"), 1},
        {"text of 31", textOfBytes(31), hex("bf 78"), 32},
        {"text of 32", textOfBytes(32), hex("d9 20 78"), 34},
        {"text of 255", textOfBytes(255), hex("d9 ff"), 257},
        {"text of 256", textOfBytes(256), hex("da 01 00"), 259},
        {"text of 65535", textOfBytes(65535), hex("da ff ff"), 65538},
        {"text of 65536", textOfBytes(65536), hex("db 00 01 00 00"), 65541},
        {"text counted in bytes", juce::String(juce::CharPointer_UTF8("\xc3\xa9")), hex("a2 c3 a9"), 3},
        {"array of 15", arrayOfSize(15), hex("9f 00 01"), 16},
        {"array of 16", arrayOfSize(16), hex("dc 00 10 00"), 19},
        {"array of 65536", arrayOfSize(65536), hex("dd 00 01 00 00"), 5 + 65536},
        {"object of 15", objectOfSize(15), hex("8f a2 6b 30 00"), 1 + 10 * 3 + 5 * 4 + 15},
        {"object of 16", objectOfSize(16), hex("de 00 10 a2 6b 30"), 3 + 10 * 3 + 6 * 4 + 16},
        {"binary of 0", binaryOfSize(0), hex("c4 00"), 2},
        {"binary of 255", binaryOfSize(255), hex("c4 ff"), 257},
        {"binary of 256", binaryOfSize(256), hex("c5 01 00"), 259},
        {"binary of 65536", binaryOfSize(65536), hex("c6 00 01 00 00"), 65541},
        {"undefined", juce::var::undefined(), {}, 0},
    };
    for (const auto& c : cases)
    {
        const auto written = bytesOf(tarvo::toMessagePack(c.value));
        EXPECT_EQ(written.size(), c.totalBytes) << c.what;
        ASSERT_GE(written.size(), c.start.size()) << c.what;
        // The ASSERT_GE above keeps this slice within the written bytes.
        EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<long>(c.start.size())), c.start)
            << c.what;
    }
}

// Property order b, a, c must survive rather than being sorted. An undefined value inside an
// object or array writes nil, unlike an undefined value at the top level, which writes nothing.
TEST(MessagePackWriting, ObjectsKeepTheirPropertyOrderAndValuesWithoutAFormBecomeNil)
{
    juce::DynamicObject::Ptr object(new juce::DynamicObject());
    object->setProperty("b", 1);
    object->setProperty("a", juce::var::undefined());
    object->setProperty("c", juce::Array<juce::var>{juce::var::undefined(), 2});
    EXPECT_EQ(bytesOf(tarvo::toMessagePack(object.get())), hex("83 a1 62 01 a1 61 c0 a1 63 92 c0 02"));
}

struct ReadCase
{
    const char* what;
    Bytes bytes;
    juce::var expected;
};

// Wraps the bytes in a var holding a MemoryBlock, the shape reading gives for bin and ext forms.
juce::var binary(const Bytes& bytes)
{
    return juce::var(bytes.data(), bytes.size());
}

TEST(MessagePackReading, ReadsEveryFirstByteAsTheFormatSays)
{
    // Extensions read as binary holding the type byte followed by the data. The unused first byte
    // reads as void, and bytes after the first value are ignored. Unsigned and 64-bit forms come
    // back as int when the value fits and as int64 otherwise.
    const std::vector<ReadCase> cases = {
        {"positive fixint", hex("7f"), 127},
        {"negative fixint -1", hex("ff"), -1},
        {"negative fixint -32", hex("e0"), -32},
        {"nil", hex("c0"), juce::var()},
        {"unused byte", hex("c1"), juce::var()},
        {"false", hex("c2"), false},
        {"true", hex("c3"), true},
        {"bin8", hex("c4 02 01 02"), binary(hex("01 02"))},
        {"bin16", hex("c5 00 01 09"), binary(hex("09"))},
        {"bin32", hex("c6 00 00 00 01 09"), binary(hex("09"))},
        {"ext8", hex("c7 02 05 aa bb"), binary(hex("05 aa bb"))},
        {"ext16", hex("c8 00 01 fe aa"), binary(hex("fe aa"))},
        {"ext32", hex("c9 00 00 00 00 07"), binary(hex("07"))},
        {"fixext1", hex("d4 01 aa"), binary(hex("01 aa"))},
        {"fixext2", hex("d5 01 aa bb"), binary(hex("01 aa bb"))},
        {"fixext4", hex("d6 ff 01 02 03 04"), binary(hex("ff 01 02 03 04"))},
        {"fixext8", hex("d7 01 01 02 03 04 05 06 07 08"), binary(hex("01 01 02 03 04 05 06 07 08"))},
        {"fixext16", hex("d8 02 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"),
         binary(hex("02 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"))},
        {"float32", hex("ca 3f c0 00 00"), 1.5},
        {"float64", hex("cb 40 09 21 fb 54 44 2d 18"), 3.141592653589793},
        {"uint8", hex("cc ff"), 255},
        {"uint16", hex("cd ff ff"), 65535},
        {"uint32 that fits", hex("ce 7f ff ff ff"), std::numeric_limits<int>::max()},
        {"uint32 that does not fit", hex("ce ff ff ff ff"), juce::var(juce::int64(4294967295LL))},
        {"uint64 that fits", hex("cf 00 00 00 00 00 00 00 01"), 1},
        {"uint64", hex("cf 00 00 00 01 00 00 00 00"), juce::var(juce::int64(4294967296LL))},
        {"int8", hex("d0 80"), -128},
        {"int16", hex("d1 80 00"), -32768},
        {"int32", hex("d2 80 00 00 00"), std::numeric_limits<int>::min()},
        {"int64 that fits", hex("d3 ff ff ff ff ff ff ff ff"), -1},
        {"int64", hex("d3 ff ff ff ff 7f ff ff ff"), juce::var(juce::int64(-2147483649LL))},
        {"fixstr", hex("a3 61 62 63"), "abc"},
        {"str8", hex("d9 02 c3 a9"), juce::String(juce::CharPointer_UTF8("\xc3\xa9"))},
        {"str16", hex("da 00 01 7a"), "z"},
        {"str32", hex("db 00 00 00 01 7a"), "z"},
        {"fixarray", hex("92 01 a1 61"), juce::Array<juce::var>{1, "a"}},
        {"array16", hex("dc 00 01 c3"), juce::Array<juce::var>{true}},
        {"array32", hex("dd 00 00 00 01 c2"), juce::Array<juce::var>{false}},
        {"bytes after the first value", hex("01 02 03"), 1},
    };
    for (const auto& c : cases)
    {
        const auto read = tarvo::fromMessagePack(blockOf(c.bytes));
        // The type check makes each case pin down int versus int64, and binary versus text, not
        // only the value.
        EXPECT_TRUE(read.hasSameTypeAs(c.expected)) << c.what;
        EXPECT_EQ(read, c.expected) << c.what;
    }
}

// Four pairs go in and three properties come out. The empty key is dropped, the integer key 7
// becomes the name "7", and the value under "b" is itself an object.
TEST(MessagePackReading, MapsTakeTheirKeysAsTextAndDropEmptyOnes)
{
    // {"a": 1, "": 2, 7: 3, "b": {"c": nil}} in map16 form.
    const auto read = tarvo::fromMessagePack(blockOf(hex("de 00 04 a1 61 01 a0 02 07 03 a1 62 81 a1 63 c0")));
    auto* object = read.getDynamicObject();
    ASSERT_NE(object, nullptr);
    const auto& properties = object->getProperties();
    ASSERT_EQ(properties.size(), 3);
    EXPECT_EQ(properties.getName(0).toString(), "a");
    EXPECT_EQ(properties.getName(1).toString(), "7");
    EXPECT_EQ(properties.getName(2).toString(), "b");
    EXPECT_EQ(properties["7"], juce::var(3));
    ASSERT_NE(properties["b"].getDynamicObject(), nullptr);
    EXPECT_TRUE(properties["b"].getDynamicObject()->hasProperty("c"));

    // The same reading must hold for the map32 header.
    const auto map32 = tarvo::fromMessagePack(blockOf(hex("df 00 00 00 01 a1 78 05")));
    ASSERT_NE(map32.getDynamicObject(), nullptr);
    EXPECT_EQ(map32["x"], juce::var(5));
}

// The expectations: a number cut short reads as zero, and a length larger than the input keeps
// only the bytes present. A fixext16 with nothing after reads as one zero type byte. An array
// announcing three elements with one present reads as [1]. In the non-UTF-8 case, each of the four
// bytes after "a" becomes a replacement character.
TEST(MessagePackReading, TruncatedInputReadsWhatIsThereAndZerosForTheRest)
{
    const std::vector<ReadCase> cases = {
        {"empty block", {}, 0},
        {"uint16 cut short", hex("cd 01"), 0},
        {"float64 cut short", hex("cb 40 09"), 0.0},
        {"text longer than the input", hex("db ff ff ff ff 41 42"), "AB"},
        {"text with its length cut", hex("da 00"), ""},
        {"binary longer than the input", hex("c6 ff ff ff ff 01"), binary(hex("01"))},
        {"extension longer than the input", hex("c9 ff ff ff ff 05 aa"), binary(hex("05 aa"))},
        {"fixext with nothing after", hex("d8"), binary(hex("00"))},
        {"array longer than the input", hex("93 01"), juce::Array<juce::var>{1}},
        {"array32 of four billion", hex("dd ff ff ff ff"), juce::Array<juce::var>()},
        {"array element cut short", hex("92 01 cd"), juce::Array<juce::var>{1, 0}},
        {"text that is not UTF-8", hex("a5 61 c0 a4 ed a0"),
         juce::String(juce::CharPointer_UTF8("a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"))},
    };
    for (const auto& c : cases)
    {
        const auto read = tarvo::fromMessagePack(blockOf(c.bytes));
        EXPECT_TRUE(read.hasSameTypeAs(c.expected)) << c.what;
        EXPECT_EQ(read, c.expected) << c.what;
    }

    // A map32 announcing about four billion pairs, with one key and no value, gives one property
    // whose value is 0.
    const auto hugeMap = tarvo::fromMessagePack(blockOf(hex("df ff ff ff ff a1 61")));
    ASSERT_NE(hugeMap.getDynamicObject(), nullptr);
    EXPECT_EQ(hugeMap.getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ(hugeMap["a"], juce::var(0));
}

TEST(MessagePackReading, WhatIsReadWritesBackAsTheSameBytes)
{
    // Found by fuzzing: a key's value with a malformed UTF-8 sequence read
    // differently each time it went through the framework's decoding.
    const std::vector<Bytes> inputs = {
        hex("85 a4 6e 61 6d 65 a7 43 61 6d c0 a4 29 29 29 29 29 29 29 29 29 29 29 29 29 29 62 6c 6f 62 c4 03 "
            "01 02 03 "
            "a3 65 01 02 d6 05 01 02 23 04"),
        hex("81 a2 c3 28 a3 e2 82 28"),
        hex("92 a4 f0 9f 8e b5 a4 f4 90 80 80"),
    };
    for (const auto& input : inputs)
    {
        // The second write is compared with the first rather than with the input. Malformed input
        // need not survive as it was, but once read it must stay stable.
        const auto written = tarvo::toMessagePack(tarvo::fromMessagePack(blockOf(input)));
        EXPECT_EQ(bytesOf(tarvo::toMessagePack(tarvo::fromMessagePack(written))), bytesOf(written));
    }
}

TEST(MessagePackReading, ShortTextsThatRepeatOrShareALengthReadBackEachAsWritten)
{
    // Repeats, texts of one length that differ in a middle byte only, texts
    // just within and past the length that repeats are shared up to, UTF-8,
    // a malformed sequence (as U+FFFD) and the empty text, in many orders.
    const juce::String texts[] = {"alpha",
                                  "beta",
                                  "alpha",
                                  "group-1",
                                  "group-7",
                                  "abcdefgh-1-ijklmnop",
                                  "abcdefgh-2-ijklmnop",
                                  juce::String::repeatedString("y", 24),
                                  juce::String::repeatedString("y", 25),
                                  juce::String::fromUTF8("caf\xc3\xa9"),
                                  juce::String::fromUTF8("\xce\x94"),
                                  {}};
    juce::Array<juce::var> written;
    // Every third element is a number as text. The rest walk the twelve texts by (i * 7) % 12, so
    // repeats and near-repeats come in varying orders across 3000 elements.
    for (int i = 0; i < 3000; ++i)
        written.add(i % 3 == 0 ? juce::var(juce::String(i)) : juce::var(texts[(i * 7) % std::size(texts)]));
    // Two identical malformed texts followed by a valid one. The second copy must read exactly as
    // the first.
    const Bytes malformed = hex("93 a2 c3 28 a2 c3 28 a3 61 62 63");
    const auto read = tarvo::fromMessagePack(tarvo::toMessagePack(written));
    ASSERT_TRUE(read.isArray());
    ASSERT_EQ(read.size(), written.size());
    for (int i = 0; i < written.size(); ++i)
    {
        ASSERT_TRUE(read[i].isString()) << i;
        // ASSERT stops at the first mismatch rather than reporting thousands.
        ASSERT_EQ(read[i].toString(), written[i].toString()) << i;
    }
    const auto twice = tarvo::fromMessagePack(blockOf(malformed));
    ASSERT_EQ(twice.size(), 3);
    // The invalid lead byte becomes one replacement character, and the "(" that follows is kept.
    EXPECT_EQ(twice[0].toString(), juce::String::fromUTF8("\xef\xbf\xbd("));
    EXPECT_EQ(twice[1].toString(), twice[0].toString());
    EXPECT_EQ(twice[2].toString(), "abc");
}

TEST(MessagePackReading, NestingDeeperThanTheBoundReadsAsVoid)
{
    // Builds depth bytes of 0x91 (a one-element fixarray) and then 0x2a (42). For example, depth 2
    // gives [[42]].
    const auto nested = [](int depth)
    {
        Bytes bytes(static_cast<size_t>(depth), 0x91);
        bytes.push_back(0x2a);
        return blockOf(bytes);
    };

    auto deepest = tarvo::fromMessagePack(nested(tarvo::maxMessagePackDepth));
    int levels = 0;
    while (deepest.isArray())
    {
        // Copies the element before assigning, because the assignment releases the array that
        // deepest[0] lives in.
        const juce::var inner = deepest[0];
        deepest = inner;
        ++levels;
    }
    // Exactly at the bound, every level is kept down to the 42.
    EXPECT_EQ(levels, tarvo::maxMessagePackDepth);
    EXPECT_EQ(deepest, juce::var(42));

    // One level past the bound makes the whole document void, not a truncated tree. A million
    // levels must give void as well.
    EXPECT_TRUE(tarvo::fromMessagePack(nested(tarvo::maxMessagePackDepth + 1)).isVoid());
    EXPECT_TRUE(tarvo::fromMessagePack(nested(1000000)).isVoid());

    // Maps nest through their values as well as their keys.
    Bytes maps;
    // Each three-byte group is a one-pair map with key "k" whose value is the next map, giving
    // 100000 levels nested through values.
    for (int i = 0; i < 100000; ++i)
        maps.insert(maps.end(), {0x81, 0xa1, 0x6b});
    EXPECT_TRUE(tarvo::fromMessagePack(blockOf(maps)).isVoid());
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
/** The address space the process has mapped now, from the kernel's own count. */
size_t mappedBytes()
{
    // The first field of statm is the total mapped size in pages, multiplied by the page size. An
    // unreadable file gives 0.
    size_t pages = 0;
    if (auto* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

/** Reads the block with the address space limited to 512 MiB beyond what is
    mapped now; exits 0 when the read ends and gives void at the bottom. */
[[noreturn]] void readUnderAMemoryLimit(const juce::MemoryBlock& block)
{
    // Only the soft limit is set, to the bytes mapped now plus 512 MiB. Exit code 2 means the
    // limit could not be set, and 3 means the read did not end in void.
    rlimit limit{};
    limit.rlim_cur = mappedBytes() + (size_t(512) << 20);
    limit.rlim_max = RLIM_INFINITY;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    auto read = tarvo::fromMessagePack(block);
    // Walks down at most 500 levels. The bottom of a kept tree is a nil, which reads as void, as
    // does a document refused outright.
    for (int level = 0; level < 500 && read.isArray(); ++level)
    {
        const juce::var inner = read[0];
        read = inner;
    }
    // _Exit ends the death-test child at once, without running destructors or exit handlers under
    // the lowered limit.
    std::_Exit(read.isVoid() ? 0 : 3);
}

TEST(MessagePackReading, CountsThatNoDataBacksReserveNothingUnderAMemoryLimit)
{
    // 500 nested arrays that each announce 2^32 elements, then a megabyte of
    // nils: reserving for the counts (or for the bytes left) at every level
    // asks for gigabytes, which a memory limit refuses.
    Bytes bytes;
    // 500 headers of five bytes each, 2500 bytes in all, followed by 1 MiB of nil bytes.
    for (int level = 0; level < 500; ++level)
        bytes.insert(bytes.end(), {0xdd, 0xff, 0xff, 0xff, 0xff});
    bytes.resize(bytes.size() + (size_t(1) << 20), 0xc0);
    const auto block = blockOf(bytes);

    // The threadsafe style runs the child as a fresh run of the test binary rather than a bare
    // fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The memory limit is set only inside the child, so the rest of the run keeps its full address
    // space.
    EXPECT_EXIT(readUnderAMemoryLimit(block), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(MessagePackRoundTrip, EveryWrittenValueReadsBackEqualAndOfTheSameKind)
{
    juce::DynamicObject::Ptr object(new juce::DynamicObject());
    object->setProperty("name", "Cambrel");
    object->setProperty("gain", -6.5);
    object->setProperty("list", juce::Array<juce::var>{1, "two", 3.0, false, juce::var()});
    object->setProperty("blob", binary(hex("00 ff 10")));

    // Sizes of 70000 push text, arrays and binary into their 32-bit length forms. The int64
    // extremes and -2147483649 lie outside int, so they must stay int64.
    const std::vector<juce::var> values = {
        juce::var(),
        true,
        false,
        0,
        -1,
        -32,
        -33,
        128,
        -32768,
        std::numeric_limits<int>::max(),
        std::numeric_limits<int>::min(),
        juce::var(std::numeric_limits<juce::int64>::max()),
        juce::var(std::numeric_limits<juce::int64>::min()),
        juce::var(juce::int64(-2147483649LL)),
        0.1,
        -1.0e300,
        std::numeric_limits<double>::infinity(),
        juce::String(juce::CharPointer_UTF8("gr\xc3\xbc\xc3\x9f \xf0\x9f\x8e\xb5")),
        textOfBytes(70000),
        arrayOfSize(70000),
        objectOfSize(tarvo::maxKeysPerObject),
        binaryOfSize(70000),
        object.get(),
    };
    for (const auto& value : values)
    {
        const auto read = tarvo::fromMessagePack(tarvo::toMessagePack(value));
        EXPECT_TRUE(tarvo::test::sameValue(read, value)) << value.toString();
    }

    // An int64 that fits in int comes back as int, so this value is checked apart from the
    // sameValue list.
    const auto narrowed = tarvo::fromMessagePack(tarvo::toMessagePack(juce::var(juce::int64(-5))));
    EXPECT_TRUE(narrowed.isInt());
    EXPECT_EQ(static_cast<int>(narrowed), -5);
}
} // namespace

// MessagePack against msgpack-c: what we write, msgpack-c reads as the value
// it would have packed itself, and what msgpack-c packs, we read back as the
// value it was given, over every size boundary of the format.

#include "SameValue.h"
#include "util/data/MessagePack.h"

#include <gtest/gtest.h>
#include <limits>
#include <msgpack.hpp>
#include <string>
#include <vector>

namespace
{
using Packer = msgpack::packer<msgpack::sbuffer>;

/** Packs a var the way msgpack-c chooses to, as an application would. */
void peerPack(Packer& packer, const juce::var& value)
{
    // Each int or int64 goes through pack_int64, so msgpack-c picks the width from the value. The
    // writer under test must therefore agree with msgpack-c's choice of form, not with the var's
    // own type.
    if (value.isVoid())
        packer.pack_nil();
    else if (value.isBool())
        static_cast<bool>(value) ? packer.pack_true() : packer.pack_false();
    else if (value.isInt() || value.isInt64())
        packer.pack_int64(static_cast<juce::int64>(value));
    else if (value.isDouble())
        packer.pack_double(static_cast<double>(value));
    else if (value.isString())
    {
        const auto text = value.toString();
        // The length is counted in UTF-8 bytes, not characters. For example, "é" is one character
        // and two bytes.
        const auto bytes = static_cast<uint32_t>(text.getNumBytesAsUTF8());
        packer.pack_str(bytes);
        packer.pack_str_body(text.toRawUTF8(), bytes);
    }
    else if (const auto* block = value.getBinaryData())
    {
        packer.pack_bin(static_cast<uint32_t>(block->getSize()));
        packer.pack_bin_body(static_cast<const char*>(block->getData()),
                             static_cast<uint32_t>(block->getSize()));
    }
    else if (const auto* array = value.getArray())
    {
        packer.pack_array(static_cast<uint32_t>(array->size()));
        for (const auto& element : *array)
            peerPack(packer, element);
    }
    else if (auto* object = value.getDynamicObject())
    {
        // Keys go through the same recursion as text, so each key is a str form chosen by
        // msgpack-c, in the object's own property order.
        packer.pack_map(static_cast<uint32_t>(object->getProperties().size()));
        for (const auto& property : object->getProperties())
        {
            peerPack(packer, property.name.toString());
            peerPack(packer, property.value);
        }
    }
}

// Returns the bytes msgpack-c produced for the value, ready to be unpacked or read by the reader
// under test.
msgpack::sbuffer peerBytes(const juce::var& value)
{
    msgpack::sbuffer buffer;
    Packer packer(buffer);
    peerPack(packer, value);
    return buffer;
}

// Worked example: text(255) is 127 copies of "é" (254 bytes) plus one "a", giving exactly 255
// bytes, and text(1) is just "a".
juce::var text(int bytes)
{
    // Two-byte characters where they fit, so the count is in bytes.
    return juce::String::repeatedString(juce::CharPointer_UTF8("\xc3\xa9"), bytes / 2) +
           juce::String::repeatedString("a", bytes % 2);
}

// Elements run from -150 to 149. This puts fixints, one-byte and two-byte integers inside one
// array. For example, i = 0 gives -150 and i = 150 gives 0.
juce::var array(int size)
{
    juce::Array<juce::var> result;
    for (int i = 0; i < size; ++i)
        result.add(i % 300 - 150);
    return result;
}

// Each value is a two-element array [i, "i"], so every object also nests arrays and text. Keys
// grow from "key0" to "key10" and on, so key lengths vary.
juce::var object(int size)
{
    juce::DynamicObject::Ptr result(new juce::DynamicObject());
    for (int i = 0; i < size; ++i)
        result->setProperty("key" + juce::String(i), juce::Array<juce::var>{i, juce::String(i)});
    return result.get();
}

// i * 7 is cut to eight bits, so the bytes repeat every 256 and are not all zero.
juce::var binary(size_t size)
{
    juce::MemoryBlock block(size);
    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*>(block.getData())[i] = static_cast<juce::uint8>(i * 7);
    return block;
}

std::vector<juce::var> boundaryValues()
{
    // Doubles with a fraction: msgpack-c packs whole-numbered doubles as integers.
    std::vector<juce::var> values = {juce::var(), true, false, -0.5, -2.5e-300, 1.0e308, 0.1};
    // Pairs sit on either side of each width change, such as 127/128, 255/256, 65535/65536,
    // -32/-33 and -128/-129. The extremes of int64 close each run.
    for (juce::int64 n : {0LL,           127LL,
                          128LL,         255LL,
                          256LL,         65535LL,
                          65536LL,       2147483647LL,
                          2147483648LL,  4294967295LL,
                          4294967296LL,  std::numeric_limits<juce::int64>::max(),
                          -1LL,          -7LL,
                          -8LL,          -31LL,
                          -32LL,         -33LL,
                          -127LL,        -128LL,
                          -129LL,        -32768LL,
                          -32769LL,      -2147483648LL,
                          -2147483649LL, std::numeric_limits<juce::int64>::min()})
        values.push_back(juce::var(n));
    // The lengths straddle the changes from fixstr to str8 (31/32), str8 to str16 (255/256) and
    // str16 to str32 (65535/65536).
    for (int bytes : {0, 1, 31, 32, 255, 256, 65535, 65536})
        values.push_back(text(bytes));
    // The sizes straddle fixarray to array16 (15/16) and array16 to array32 (65535/65536).
    for (int size : {0, 15, 16, 65535, 65536})
        values.push_back(array(size));
    // The largest object uses maxKeysPerObject keys, the most a document may carry and still read.
    for (int size : {0, 15, 16, tarvo::maxKeysPerObject})
        values.push_back(object(size));
    for (size_t size : {size_t(0), size_t(255), size_t(256), size_t(65535), size_t(65536)})
        values.push_back(binary(size));
    // A mixed array nests an object, an array of 17 (past fixarray), binary, nil and text in one
    // value.
    values.push_back(juce::Array<juce::var>{object(3), array(17), binary(3), juce::var(), text(40)});
    return values;
}

// Only the first 60 characters of the JSON are shown, so a failure on a large value does not flood
// the output.
std::string describe(const juce::var& value)
{
    return juce::JSON::toString(value, true).substring(0, 60).toStdString();
}

/** What reading gives for a value: 64-bit integers that fit come back 32-bit. */
juce::var narrowed(const juce::var& value)
{
    // Mirrors what reading gives back: an int64 within int range comes back as int. For example,
    // int64 5 becomes int 5, while 4294967296 stays int64.
    if (value.isInt64() && static_cast<juce::int64>(value) >= std::numeric_limits<int>::min() &&
        static_cast<juce::int64>(value) <= std::numeric_limits<int>::max())
        return static_cast<int>(static_cast<juce::int64>(value));
    // Arrays and objects are rebuilt element by element, so narrowing reaches values nested at any
    // depth.
    if (const auto* elements = value.getArray())
    {
        juce::Array<juce::var> result;
        for (const auto& element : *elements)
            result.add(narrowed(element));
        return result;
    }
    if (auto* properties = value.getDynamicObject())
    {
        juce::DynamicObject::Ptr result(new juce::DynamicObject());
        for (const auto& property : properties->getProperties())
            result->setProperty(property.name, narrowed(property.value));
        return result.get();
    }
    // Doubles, text, binary, booleans and void pass through unchanged.
    return value;
}

TEST(MessagePackPeer, WhatWeWriteMsgpackReadsAsTheValueItWouldPack)
{
    for (const auto& value : boundaryValues())
    {
        // The number of consumed bytes must equal the block size, so our output holds exactly one
        // value with nothing trailing.
        const auto ours = tarvo::toMessagePack(value);
        std::size_t consumed = 0;
        const auto ourHandle =
            msgpack::unpack(static_cast<const char*>(ours.getData()), ours.getSize(), consumed);
        EXPECT_EQ(consumed, ours.getSize()) << describe(value);

        const auto theirs = peerBytes(value);
        const auto theirHandle = msgpack::unpack(theirs.data(), theirs.size());
        // Compares the decoded msgpack objects rather than the bytes. Our form may differ from
        // msgpack-c's only where it still decodes to the same type and value.
        EXPECT_EQ(ourHandle.get(), theirHandle.get()) << describe(value);
    }
}

TEST(MessagePackPeer, WhatMsgpackPacksWeReadAsTheValueItWasGiven)
{
    for (const auto& value : boundaryValues())
    {
        const auto bytes = peerBytes(value);
        // Compared against narrowed, because reading turns int64 values that fit into int.
        const auto read = tarvo::fromMessagePack(juce::MemoryBlock(bytes.data(), bytes.size()));
        EXPECT_TRUE(tarvo::test::sameValue(read, narrowed(value))) << describe(value);
    }
}

// A hand-packed form plus the value reading should give for it.
struct PeerCase
{
    const char* what;
    std::function<void(Packer&)> pack;
    juce::var expected;
};

TEST(MessagePackPeer, FixedWidthNumbersFloat32AndExtensionsReadAsTheirValues)
{
    // These forms are ones a writer choosing the smallest form would not produce: fixed widths
    // whatever the value, float32 and extensions. A uint32 of 4000000000 exceeds int, so it comes
    // back int64. The all-ones uint64 comes back as its bits taken as a signed int64, that is -1.
    std::vector<PeerCase> cases = {
        {"uint8", [](Packer& p) { p.pack_fix_uint8(200); }, 200},
        {"uint16", [](Packer& p) { p.pack_fix_uint16(1); }, 1},
        {"uint32", [](Packer& p) { p.pack_fix_uint32(4000000000u); }, juce::var(juce::int64(4000000000LL))},
        {"uint64 that fits", [](Packer& p) { p.pack_fix_uint64(7); }, 7},
        {"uint64 above the signed range wraps",
         [](Packer& p) { p.pack_fix_uint64(std::numeric_limits<uint64_t>::max()); }, -1},
        {"int8", [](Packer& p) { p.pack_fix_int8(-100); }, -100},
        {"int16", [](Packer& p) { p.pack_fix_int16(300); }, 300},
        {"int32", [](Packer& p) { p.pack_fix_int32(-70000); }, -70000},
        {"int64", [](Packer& p) { p.pack_fix_int64(-5000000000LL); }, juce::var(juce::int64(-5000000000LL))},
        {"float32", [](Packer& p) { p.pack_float(-0.375f); }, -0.375},
        {"float64", [](Packer& p) { p.pack_double(1.0 / 3.0); }, 1.0 / 3.0},
    };
    // Sizes 1, 2, 4, 8 and 16 pack as fixext forms. The others straddle the ext8, ext16 and ext32
    // length widths. Reading must give binary holding the type byte and then the data.
    for (uint32_t size : {1u, 2u, 3u, 4u, 8u, 16u, 17u, 255u, 256u, 65535u, 65536u})
    {
        juce::MemoryBlock expected;
        // size % 128 keeps the type byte non-negative. For example, 255 gives 127, and 256 and
        // 65536 give 0.
        const char type = static_cast<char>(size % 128);
        expected.append(&type, 1);
        std::string data(size, '\0');
        for (uint32_t i = 0; i < size; ++i)
            data[i] = static_cast<char>(i * 13);
        expected.append(data.data(), data.size());
        // The lambda captures the data by value so it outlives this loop pass, since the cases run
        // later.
        cases.push_back({"ext",
                         [size, type, data](Packer& p)
                         {
                             p.pack_ext(size, type);
                             p.pack_ext_body(data.data(), size);
                         },
                         expected});
    }
    for (const auto& c : cases)
    {
        msgpack::sbuffer buffer;
        Packer packer(buffer);
        c.pack(packer);
        const auto read = tarvo::fromMessagePack(juce::MemoryBlock(buffer.data(), buffer.size()));
        // All extension cases share the name "ext", so the buffer size tells them apart in a
        // failure.
        EXPECT_TRUE(tarvo::test::sameValue(read, c.expected)) << c.what << " " << buffer.size();
    }
}
} // namespace

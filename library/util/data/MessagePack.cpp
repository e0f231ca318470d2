#include "util/data/MessagePack.h"

#include "util/data/OutsideNames.h"
#include "util/xml/LenientXml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace tarvo
{
namespace
{
/** Bytes appended to a memory block that grows by doubling, so a large
    document is neither copied on every growth nor at the end. Writers ask
    for room once per item and then store its bytes directly. */
class ByteSink
{
public:
    /** Room for count more bytes: the pointer to write them at; advance() then says how many were. */
    char* room(size_t count)
    {
        if (used + count > block.getSize())
            block.setSize(juce::jmax(used + count, block.getSize() * 2, size_t(1024)));
        return static_cast<char*>(block.getData()) + used;
    }

    void advance(size_t count) noexcept { used += count; }

    void append(const char* bytes, size_t count)
    {
        if (count == 0)
            return;
        std::memcpy(room(count), bytes, count);
        used += count;
    }

    juce::MemoryBlock finish()
    {
        block.setSize(used);
        return std::move(block);
    }

private:
    juce::MemoryBlock block;
    size_t used = 0;
};

class MessagePackWriter
{
public:
    explicit MessagePackWriter(ByteSink& sinkToUse)
        : out(sinkToUse)
    {
    }

    /** False when the value has no MessagePack form and nothing was written. */
    bool write(const juce::var& value)
    {
        // Each test is a call: the kinds that fill documents come first (a var has one kind).
        if (value.isDouble())
        {
            const auto number = static_cast<double>(value);
            juce::uint64 bits;
            std::memcpy(&bits, &number, sizeof(bits));
            writeHeader(0xcb, bits, 8);
        }
        else if (value.isString())
        {
            const auto text = value.toString();
            const auto utf8 = text.getCharPointer();
            writeString(utf8.getAddress(), utf8.sizeInBytes() - 1);
        }
        else if (value.isInt() || value.isInt64())
            writeInteger(static_cast<juce::int64>(value));
        else if (value.isVoid())
            writeByte(0xc0);
        else if (value.isBool())
            writeByte(static_cast<bool>(value) ? 0xc3 : 0xc2);
        else if (const auto* array = value.getArray())
            writeArray(*array);
        else if (auto* object = value.getDynamicObject())
            writeObject(*object);
        else if (const auto* block = value.getBinaryData())
            writeBinary(*block);
        else
            return false;
        return true;
    }

private:
    void writeByte(int byte)
    {
        *out.room(1) = static_cast<char>(byte);
        out.advance(1);
    }

    /** A type byte followed by a big-endian number of the given width (1, 2, 4 or 8 bytes). */
    void writeHeader(int type, juce::uint64 count, int bytes)
    {
        auto* at = out.room(9);
        at[0] = static_cast<char>(type);
        const auto bigEndian = juce::ByteOrder::swapIfLittleEndian(count << (64 - 8 * bytes));
        std::memcpy(at + 1, &bigEndian, 8); // the room holds all eight; only `bytes` count
        out.advance(1 + static_cast<size_t>(bytes));
    }

    /** Values of a container: one with no form of its own becomes nil. */
    void writeElement(const juce::var& value)
    {
        if (!write(value))
            writeByte(0xc0);
    }

    void writeInteger(juce::int64 value)
    {
        if (value >= 0 && value <= 127)
            writeByte(static_cast<int>(value));
        else if (value >= 128 && value <= 255)
            writeHeader(0xcc, static_cast<juce::uint64>(value), 1);
        else if (value >= 256 && value <= 65535)
            writeHeader(0xcd, static_cast<juce::uint64>(value), 2);
        else if (value >= 65536 && value <= 4294967295LL)
            writeHeader(0xce, static_cast<juce::uint64>(value), 4);
        else if (value > 4294967295LL)
            writeHeader(0xcf, static_cast<juce::uint64>(value), 8);
        else if (value >= -7)
            writeByte(static_cast<int>(value & 0xff));
        else if (value >= -128)
            writeHeader(0xd0, static_cast<juce::uint64>(value & 0xff), 1);
        else
            writeHeader(0xd3, static_cast<juce::uint64>(value), 8);
    }

    void writeString(const char* utf8, size_t bytes)
    {
        if (bytes <= 31)
        {
            // Short text in one go: its header byte and the bytes.
            auto* at = out.room(1 + bytes);
            at[0] = static_cast<char>(0xa0 + static_cast<int>(bytes));
            std::memcpy(at + 1, utf8, bytes);
            out.advance(1 + bytes);
            return;
        }
        if (bytes <= 255)
            writeHeader(0xd9, bytes, 1);
        else if (bytes <= 65535)
            writeHeader(0xda, bytes, 2);
        else
            writeHeader(0xdb, bytes, 4);
        out.append(utf8, bytes);
    }

    void writeBinary(const juce::MemoryBlock& block)
    {
        const auto size = block.getSize();
        if (size <= 255)
            writeHeader(0xc4, size, 1);
        else if (size <= 65535)
            writeHeader(0xc5, size, 2);
        else
            writeHeader(0xc6, size, 4);
        const auto* bytes = static_cast<const char*>(block.getData());
        out.append(bytes, size);
    }

    void writeArray(const juce::Array<juce::var>& array)
    {
        const auto size = static_cast<juce::uint64>(array.size());
        if (size <= 15)
            writeByte(0x90 + static_cast<int>(size));
        else if (size <= 65535)
            writeHeader(0xdc, size, 2);
        else
            writeHeader(0xdd, size, 4);
        for (const auto& element : array)
            writeElement(element);
    }

    void writeObject(juce::DynamicObject& object)
    {
        const auto& properties = object.getProperties();
        const auto size = static_cast<juce::uint64>(properties.size());
        if (size <= 15)
            writeByte(0x80 + static_cast<int>(size));
        else if (size <= 65535)
            writeHeader(0xde, size, 2);
        else
            writeHeader(0xdf, size, 4);
        for (const auto& property : properties)
        {
            const auto name = property.name.getCharPointer();
            writeString(name.getAddress(), name.sizeInBytes() - 1);
            writeElement(property.value);
        }
    }

    ByteSink& out;
};

/** Text from UTF-8 bytes of outside origin. Malformed sequences become
    U+FFFD, so what is read writes back as the same bytes; the framework's own
    decoding of them is not stable from one round to the next. */
juce::String textFromUtf8(const char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return LenientXml::decodeUtf8(bytes, size);
    return juce::String::fromUTF8(bytes, static_cast<int>(size));
}

/** Short texts repeat in most documents (tags, kinds, units): the last text
    read into each of 256 slots, picked by a hash of its bytes, is shared
    instead of made again. A juce::String never changes its shared text, so a
    shared one is the same value as a new one. Fixed size: it allocates
    nothing itself, and holds at most 256 texts of the document. */
class RecentTexts
{
public:
    static constexpr size_t maxBytes = 24;

    juce::String get(const char* bytes, size_t size)
    {
        if (size == 0)
            return {};
        if (size > maxBytes)
            return textFromUtf8(bytes, size);
        auto& slot = slots[hash(bytes, size) & (slots.size() - 1)];
        if (slot.length != size || std::memcmp(slot.bytes, bytes, size) != 0)
        {
            slot.length = static_cast<uint8_t>(size);
            std::memcpy(slot.bytes, bytes, size);
            slot.text = textFromUtf8(bytes, size);
        }
        return slot.text;
    }

private:
    static uint32_t hash(const char* bytes, size_t size)
    {
        // The first and last up to eight bytes and the length: enough to tell short texts apart.
        uint64_t head = 0, tail = 0;
        const auto part = std::min<size_t>(size, 8);
        std::memcpy(&head, bytes, part);
        std::memcpy(&tail, bytes + size - part, part);
        const auto mixed = (head * 0x9e3779b97f4a7c15ull) ^ (tail + size) * 0xc2b2ae3d27d4eb4full;
        return static_cast<uint32_t>(mixed >> 40);
    }

    struct Slot
    {
        uint8_t length = 0; // 0: empty
        char bytes[maxBytes];
        juce::String text;
    };
    std::array<Slot, 256> slots;
};

/** Reads from a block it does not own. Reads past the end give zeros and
    empty data, as a stream would; lengths and counts are cut to what is
    left, so nothing is allocated or looped over beyond the input's size. */
class MessagePackReader
{
public:
    MessagePackReader(const juce::uint8* dataToRead, size_t sizeToRead)
        : data(dataToRead)
        , size(sizeToRead)
    {
    }

    juce::var readDocument()
    {
        auto value = read(0);
        return unreadable || names.exhausted() ? juce::var() : value;
    }

private:
    size_t remaining() const { return size - position; }

    juce::uint8 readByte() { return position < size ? data[position++] : 0; }

    /** A big-endian number of the given width, or 0 (and the rest of the
        input consumed) when fewer bytes are left. */
    juce::uint64 readUnsigned(size_t bytes)
    {
        if (remaining() < bytes)
        {
            position = size;
            return 0;
        }
        const auto* at = data + position;
        position += bytes;
        switch (bytes)
        {
        case 1:
            return at[0];
        case 2:
            return juce::ByteOrder::bigEndianShort(at);
        case 4:
            return juce::ByteOrder::bigEndianInt(at);
        default:
            return juce::ByteOrder::bigEndianInt64(at);
        }
    }

    /** The next length bytes, or as many as are left. */
    const juce::uint8* take(juce::uint64 length, size_t& taken)
    {
        taken = static_cast<size_t>(juce::jmin<juce::uint64>(length, remaining()));
        const auto* start = data + position;
        position += taken;
        return start;
    }

    juce::var readString(juce::uint64 length)
    {
        size_t taken = 0;
        const auto* bytes = take(length, taken);
        return texts.get(reinterpret_cast<const char*>(bytes), taken);
    }

    juce::var readBinary(juce::uint64 length)
    {
        size_t taken = 0;
        const auto* bytes = take(length, taken);
        return juce::var(bytes, taken);
    }

    /** An extension: its type byte followed by its data, as binary data. */
    juce::var readExtension(juce::uint64 dataLength)
    {
        const auto type = readByte();
        size_t taken = 0;
        const auto* bytes = take(dataLength, taken);
        juce::MemoryBlock block(taken + 1, true);
        static_cast<juce::uint8*>(block.getData())[0] = type;
        if (taken > 0)
            std::memcpy(static_cast<juce::uint8*>(block.getData()) + 1, bytes, taken);
        return juce::var(std::move(block));
    }

    static juce::var integer(juce::int64 value)
    {
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return juce::var(static_cast<int>(value));
        return juce::var(value);
    }

    juce::var readArray(juce::uint64 count, int depth)
    {
        juce::Array<juce::var> array;
        // Room for a few elements only: the count is the sender's word, and
        // nested arrays would each reserve what the data cannot fill. The
        // array grows with the elements that really come.
        array.ensureStorageAllocated(static_cast<int>(juce::jmin<juce::uint64>(count, 16)));
        for (juce::uint64 i = 0; i < count && remaining() > 0 && !unreadable; ++i)
            array.add(read(depth + 1));
        return juce::var(std::move(array));
    }

    juce::var readMap(juce::uint64 count, int depth)
    {
        juce::DynamicObject::Ptr object(new juce::DynamicObject());
        auto& properties = object->getProperties();
        for (juce::uint64 i = 0; i < count && remaining() > 0 && !unreadable; ++i)
        {
            const auto key = readKey(depth + 1);
            auto value = read(depth + 1);
            if (key.isValid())
                properties.set(key, std::move(value));
            // Each new key is looked up in linear time: the bound keeps a map's cost bounded.
            unreadable = unreadable || names.exhausted() || properties.size() > maxKeysPerObject;
        }
        return juce::var(object.get());
    }

    /** A map key as a name; null when its text is empty. */
    juce::Identifier readKey(int depth)
    {
        const auto type = position < size ? data[position] : 0;
        size_t lengthBytes = 0;
        if (type == 0xd9 || type == 0xda || type == 0xdb)
            lengthBytes = type == 0xd9 ? 1 : (type == 0xda ? 2 : 4);
        else if ((type & 0xe0) != 0xa0)
            return nameOf(read(depth).toString());

        ++position;
        const auto length = lengthBytes == 0 ? juce::uint64(type & 0x1f) : readUnsigned(lengthBytes);
        size_t taken = 0;
        const auto* bytes = reinterpret_cast<const char*>(take(length, taken));
        const std::string_view raw(bytes, taken);
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return names.intern(raw);
        return nameOf(textFromUtf8(bytes, taken));
    }

    juce::Identifier nameOf(const juce::String& text)
    {
        const auto utf8 = text.toRawUTF8();
        return names.intern({utf8, text.getNumBytesAsUTF8()});
    }

    juce::var read(int depth)
    {
        if (depth > maxMessagePackDepth)
        {
            unreadable = true;
            return {};
        }
        const auto type = readByte();
        if (type <= 0x7f)
            return static_cast<int>(type);
        if (type <= 0x8f)
            return readMap(type & 0x0f, depth);
        if (type <= 0x9f)
            return readArray(type & 0x0f, depth);
        if (type <= 0xbf)
            return readString(type & 0x1f);
        if (type >= 0xe0)
            return static_cast<int>(type) - 256;

        switch (type)
        {
        case 0xc2:
            return false;
        case 0xc3:
            return true;
        case 0xc4:
            return readBinary(readUnsigned(1));
        case 0xc5:
            return readBinary(readUnsigned(2));
        case 0xc6:
            return readBinary(readUnsigned(4));
        case 0xc7:
            return readExtension(readUnsigned(1));
        case 0xc8:
            return readExtension(readUnsigned(2));
        case 0xc9:
            return readExtension(readUnsigned(4));
        case 0xca:
        {
            const auto bits = static_cast<juce::uint32>(readUnsigned(4));
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            return static_cast<double>(value);
        }
        case 0xcb:
        {
            const auto bits = readUnsigned(8);
            double value;
            std::memcpy(&value, &bits, sizeof(value));
            return value;
        }
        case 0xcc:
            return integer(static_cast<juce::int64>(readUnsigned(1)));
        case 0xcd:
            return integer(static_cast<juce::int64>(readUnsigned(2)));
        case 0xce:
            return integer(static_cast<juce::int64>(readUnsigned(4)));
        case 0xcf:
            // Above the signed range there is no var to hold it: it wraps.
            return integer(static_cast<juce::int64>(readUnsigned(8)));
        case 0xd0:
            return integer(static_cast<juce::int8>(readUnsigned(1)));
        case 0xd1:
            return integer(static_cast<juce::int16>(readUnsigned(2)));
        case 0xd2:
            return integer(static_cast<juce::int32>(readUnsigned(4)));
        case 0xd3:
            return integer(static_cast<juce::int64>(readUnsigned(8)));
        case 0xd4:
            return readExtension(1);
        case 0xd5:
            return readExtension(2);
        case 0xd6:
            return readExtension(4);
        case 0xd7:
            return readExtension(8);
        case 0xd8:
            return readExtension(16);
        case 0xd9:
            return readString(readUnsigned(1));
        case 0xda:
            return readString(readUnsigned(2));
        case 0xdb:
            return readString(readUnsigned(4));
        case 0xdc:
            return readArray(readUnsigned(2), depth);
        case 0xdd:
            return readArray(readUnsigned(4), depth);
        case 0xde:
            return readMap(readUnsigned(2), depth);
        case 0xdf:
            return readMap(readUnsigned(4), depth);
        default: // 0xc0 nil and the unused 0xc1
            return {};
        }
    }

    const juce::uint8* data;
    size_t size;
    size_t position = 0;
    bool unreadable = false; // too deep, too many keys in a map or too many distinct names
    OutsideNames names;
    RecentTexts texts;
};
} // namespace

juce::MemoryBlock toMessagePack(const juce::var& value)
{
    ByteSink bytes;
    MessagePackWriter(bytes).write(value);
    return bytes.finish();
}

juce::var fromMessagePack(const juce::MemoryBlock& data)
{
    return MessagePackReader(static_cast<const juce::uint8*>(data.getData()), data.getSize()).readDocument();
}
} // namespace tarvo

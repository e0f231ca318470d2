#include "util/data/MessagePack.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace tarvo
{
namespace
{
class MessagePackWriter
{
public:
    explicit MessagePackWriter(juce::MemoryOutputStream& streamToUse)
        : out(streamToUse)
    {
    }

    /** False when the value has no MessagePack form and nothing was written. */
    bool write(const juce::var& value)
    {
        if (value.isVoid())
            return writeByte(0xc0);
        if (value.isBool())
            return writeByte(static_cast<bool>(value) ? 0xc3 : 0xc2);
        if (value.isInt() || value.isInt64())
            return writeInteger(static_cast<juce::int64>(value));
        if (value.isDouble())
        {
            writeByte(0xcb);
            return out.writeDoubleBigEndian(static_cast<double>(value));
        }
        if (value.isString())
            return writeString(value.toString());
        if (value.isBinaryData())
            return writeBinary(*value.getBinaryData());
        if (auto* array = value.getArray())
            return writeArray(*array);
        if (auto* object = value.getDynamicObject())
            return writeObject(*object);
        return false;
    }

private:
    bool writeByte(int byte) { return out.writeByte(static_cast<char>(byte)); }
    void write16(int value) { out.writeShortBigEndian(static_cast<short>(value)); }
    void write32(juce::uint32 value) { out.writeIntBigEndian(static_cast<int>(value)); }

    /** Values of a container: one with no form of its own becomes nil. */
    void writeElement(const juce::var& value)
    {
        if (!write(value))
            writeByte(0xc0);
    }

    bool writeInteger(juce::int64 value)
    {
        if (value >= 0 && value <= 127)
            return writeByte(static_cast<int>(value));
        if (value >= 128 && value <= 255)
        {
            writeByte(0xcc);
            return writeByte(static_cast<int>(value));
        }
        if (value >= 256 && value <= 65535)
        {
            writeByte(0xcd);
            write16(static_cast<int>(value));
            return true;
        }
        if (value >= 65536 && value <= 4294967295LL)
        {
            writeByte(0xce);
            write32(static_cast<juce::uint32>(value));
            return true;
        }
        if (value > 4294967295LL)
        {
            writeByte(0xcf);
            return out.writeInt64BigEndian(value);
        }
        if (value >= -7)
            return writeByte(static_cast<int>(value & 0xff));
        if (value >= -128)
        {
            writeByte(0xd0);
            return writeByte(static_cast<int>(value & 0xff));
        }
        writeByte(0xd3);
        return out.writeInt64BigEndian(value);
    }

    bool writeString(const juce::String& text)
    {
        const auto bytes = text.getNumBytesAsUTF8();
        if (bytes <= 31)
            writeByte(0xa0 + static_cast<int>(bytes));
        else if (bytes <= 255)
        {
            writeByte(0xd9);
            writeByte(static_cast<int>(bytes));
        }
        else if (bytes <= 65535)
        {
            writeByte(0xda);
            write16(static_cast<int>(bytes));
        }
        else
        {
            writeByte(0xdb);
            write32(static_cast<juce::uint32>(bytes));
        }
        return out.write(text.toRawUTF8(), bytes);
    }

    bool writeBinary(const juce::MemoryBlock& block)
    {
        const auto size = block.getSize();
        if (size <= 255)
        {
            writeByte(0xc4);
            writeByte(static_cast<int>(size));
        }
        else if (size <= 65535)
        {
            writeByte(0xc5);
            write16(static_cast<int>(size));
        }
        else
        {
            writeByte(0xc6);
            write32(static_cast<juce::uint32>(size));
        }
        return out.write(block.getData(), size);
    }

    bool writeArray(const juce::Array<juce::var>& array)
    {
        const auto size = array.size();
        if (size <= 15)
            writeByte(0x90 + size);
        else if (size <= 65535)
        {
            writeByte(0xdc);
            write16(size);
        }
        else
        {
            writeByte(0xdd);
            write32(static_cast<juce::uint32>(size));
        }
        for (const auto& element : array)
            writeElement(element);
        return true;
    }

    bool writeObject(juce::DynamicObject& object)
    {
        const auto& properties = object.getProperties();
        const auto size = properties.size();
        if (size <= 15)
            writeByte(0x80 + size);
        else if (size <= 65535)
        {
            writeByte(0xde);
            write16(size);
        }
        else
        {
            writeByte(0xdf);
            write32(static_cast<juce::uint32>(size));
        }
        for (const auto& property : properties)
        {
            writeString(property.name.toString());
            writeElement(property.value);
        }
        return true;
    }

    juce::MemoryOutputStream& out;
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
        return tooDeep ? juce::var() : value;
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
        juce::uint64 value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = (value << 8) | data[position++];
        return value;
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
        return juce::String::fromUTF8(reinterpret_cast<const char*>(bytes), static_cast<int>(taken));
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
        // Every element takes at least one byte.
        array.ensureStorageAllocated(static_cast<int>(juce::jmin<juce::uint64>(count, remaining())));
        for (juce::uint64 i = 0; i < count && remaining() > 0 && !tooDeep; ++i)
            array.add(read(depth + 1));
        return array;
    }

    juce::var readMap(juce::uint64 count, int depth)
    {
        juce::DynamicObject::Ptr object(new juce::DynamicObject());
        for (juce::uint64 i = 0; i < count && remaining() > 0 && !tooDeep; ++i)
        {
            const auto key = read(depth + 1).toString();
            auto value = read(depth + 1);
            if (key.isNotEmpty())
                object->setProperty(key, std::move(value));
        }
        return juce::var(object.get());
    }

    juce::var read(int depth)
    {
        if (depth > maxMessagePackDepth)
        {
            tooDeep = true;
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
    bool tooDeep = false;
};
} // namespace

juce::MemoryBlock toMessagePack(const juce::var& value)
{
    juce::MemoryOutputStream out;
    MessagePackWriter(out).write(value);
    return out.getMemoryBlock();
}

juce::var fromMessagePack(const juce::MemoryBlock& data)
{
    return MessagePackReader(static_cast<const juce::uint8*>(data.getData()), data.getSize()).readDocument();
}
} // namespace tarvo

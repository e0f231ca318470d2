#pragma once

// Bitmap files built byte by byte, so that tests can state every header
// field, the palette and the padded rows exactly.

#include <cstdint>
#include <juce_core/juce_core.h>
#include <vector>

namespace tarvo::test
{
struct BmpFile
{
    uint32_t dataOffset = 0; // 0: right after the header and palette
    uint32_t infoSize = 40;
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitsPerPixel = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;          // 0x00RRGGBB, written blue first
    std::vector<std::vector<uint8_t>> rows; // as stored in the file, padding included

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        auto put = [&out](uint32_t value, int size)
        {
            for (int i = 0; i < size; ++i)
                out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        };
        const auto offset =
            dataOffset != 0 ? dataOffset : 14 + infoSize + 4 * static_cast<uint32_t>(palette.size());
        out.push_back('B');
        out.push_back('M');
        put(0, 4); // file size, ignored by readers
        put(0, 4);
        put(offset, 4);
        put(infoSize, 4);
        put(static_cast<uint32_t>(width), 4);
        put(static_cast<uint32_t>(height), 4);
        put(1, 2);
        put(bitsPerPixel, 2);
        put(compression, 4);
        put(0, 4);
        put(2835, 4);
        put(2835, 4);
        put(coloursUsed, 4);
        put(0, 4);
        out.resize(14 + infoSize, 0); // the rest of a longer header
        for (auto entry : palette)
            put(entry, 4);
        out.resize(offset, 0);
        for (const auto& row : rows)
            out.insert(out.end(), row.begin(), row.end());
        return out;
    }
};
} // namespace tarvo::test

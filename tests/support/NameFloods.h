#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvo::test
{
/** Documents that bring many distinct names, the way a hostile host or
    server would send them: each name sorts before the last, so each one
    lands at the front of a sorted pool of names. Names are "n" and eight
    digits, counting down from count - 1 (after a prefix, so that floods of
    different calls can be kept apart). */
inline std::string floodName(const std::string& prefix, int index, int count)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%08d", count - 1 - index);
    return prefix + "n" + digits;
}

/** <r><n…/><n…/>…</r>: one empty element per name. */
inline std::string xmlElementFlood(int count, const std::string& prefix = {})
{
    std::string xml = "<r>";
    xml.reserve(static_cast<size_t>(count) * 14 + 8);
    for (int i = 0; i < count; ++i)
        xml += "<" + floodName(prefix, i, count) + "/>";
    return xml + "</r>";
}

/** Elements of up to 64 attributes each, every attribute name new. */
inline std::string xmlAttributeFlood(int count, const std::string& prefix = {})
{
    std::string xml = "<r>";
    xml.reserve(static_cast<size_t>(count) * 16 + 8);
    for (int i = 0; i < count; ++i)
    {
        if (i % 64 == 0)
            xml += i == 0 ? "<e" : "/><e";
        xml += " " + floodName(prefix, i, count) + "=\"\"";
    }
    return xml + (count > 0 ? "/></r>" : "</r>");
}

/** MessagePack: an array of maps of up to 200 keys each (string key, nil
    value), every key new. */
inline std::string messagePackKeyFlood(int count, const std::string& prefix = {})
{
    const int perMap = 200;
    const int maps = (count + perMap - 1) / perMap;
    std::string bytes;
    bytes += static_cast<char>(0xdd); // array 32
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((static_cast<uint32_t>(maps) >> shift) & 0xff);
    for (int map = 0; map < maps; ++map)
    {
        const int keys = map == maps - 1 ? count - map * perMap : perMap;
        bytes += static_cast<char>(0xde); // map 16
        bytes += static_cast<char>((keys >> 8) & 0xff);
        bytes += static_cast<char>(keys & 0xff);
        for (int k = 0; k < keys; ++k)
        {
            const auto name = floodName(prefix, map * perMap + k, count);
            bytes += static_cast<char>(0xa0 + name.size()); // fixstr
            bytes += name;
            bytes += static_cast<char>(0xc0); // nil
        }
    }
    return bytes;
}

/** A property list: a dictionary of dictionaries of up to 200 keys each. */
inline std::string plistKeyFlood(int count, const std::string& prefix = {})
{
    const int perDict = 200;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    xml.reserve(static_cast<size_t>(count) * 30 + 100);
    for (int i = 0; i < count; ++i)
    {
        if (i % perDict == 0)
            xml += (i == 0 ? "<key>d" : "</dict><key>d") + std::to_string(i / perDict) + "</key><dict>";
        xml += "<key>" + floodName(prefix, i, count) + "</key><true/>";
    }
    return xml + (count > 0 ? "</dict></dict></plist>" : "</dict></plist>");
}

/** JSON: an object of objects of up to 200 keys each. */
inline std::string jsonKeyFlood(int count, const std::string& prefix = {})
{
    const int perObject = 200;
    std::string json = "{\"_name\":\"tree\"";
    json.reserve(static_cast<size_t>(count) * 16 + 32);
    for (int i = 0; i < count; ++i)
    {
        if (i % perObject == 0)
            json += (i == 0 ? ",\"o" : "},\"o") + std::to_string(i / perObject) + "\":{";
        else
            json += ",";
        json += "\"" + floodName(prefix, i, count) + "\":1";
    }
    return json + (count > 0 ? "}}" : "}");
}
} // namespace tarvo::test

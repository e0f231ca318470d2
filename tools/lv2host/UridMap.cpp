/*
 * Turns URIs into LV2 URID numbers and back under one lock; the constructor points both feature
 * structs' handles at this object, so plug-ins reach map and unmap through them.
 */
#include "UridMap.h"

namespace tarvo::lv2host
{
UridMap::UridMap()
{
    mapData.handle = this;
    mapData.map = [](LV2_URID_Map_Handle handle, const char* uri)
    { return static_cast<UridMap*>(handle)->map(uri); };
    unmapData.handle = this;
    unmapData.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid)
    { return static_cast<UridMap*>(handle)->unmap(urid); };
}

LV2_URID UridMap::map(const char* uri)
{
    if (uri == nullptr)
        return 0;
    const std::lock_guard<std::mutex> guard(lock);
    // emplace leaves an existing entry alone, so a repeated URI keeps its first number; a new one
    // gets size plus one, so numbers start at 1 and 0 stays free.
    const auto [entry, isNew] = numbers.emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    if (isNew)
        uris.emplace_back(uri);
    return entry->second;
}

const char* UridMap::unmap(LV2_URID urid) const
{
    const std::lock_guard<std::mutex> guard(lock);
    if (urid == 0 || urid > uris.size())
        return nullptr;
    return uris[urid - 1].c_str();
}
} // namespace tarvo::lv2host

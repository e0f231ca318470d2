#pragma once

#include <cstdint>
#include <deque>
#include <lv2/urid/urid.h>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvo::lv2host
{
/** The host's URI ↔ number table behind the urid:map and urid:unmap
    features. Plug-ins map their URIs while they are created, never while
    they run; a lock guards the table against plug-ins that map on threads
    of their own. */
class UridMap
{
public:
    UridMap();
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID map(const char* uri);
    /** Null for a number that was never handed out. */
    const char* unmap(LV2_URID urid) const;

    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }

private:
    mutable std::mutex lock;
    std::unordered_map<std::string, LV2_URID> numbers; // guarded by lock
    std::deque<std::string> uris; // guarded by lock; index = urid - 1; a deque keeps unmapped texts in place
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
};
} // namespace tarvo::lv2host

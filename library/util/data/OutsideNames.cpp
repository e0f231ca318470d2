#include "util/data/OutsideNames.h"

#include <atomic>

namespace tarvo
{
namespace
{
/** Names documents brought in since the last sweep (they may have been in the
    pool already: counting them all only sweeps a little more often). */
std::atomic<size_t> namesSinceSweep{0};
} // namespace

OutsideNames::OutsideNames(size_t maxDistinctNames)
    : maxDistinct(maxDistinctNames)
{
    if (namesSinceSweep.load(std::memory_order_relaxed) > sweepAfterNames)
        sweepPool();
}

OutsideNames::~OutsideNames()
{
    namesSinceSweep.fetch_add(distinctNames(), std::memory_order_relaxed);
}

void OutsideNames::sweepPool()
{
    namesSinceSweep.store(0, std::memory_order_relaxed);
    juce::StringPool::getGlobalPool().garbageCollect();
}

bool OutsideNames::roomForAnother()
{
    if (refused || distinctNames() >= maxDistinct)
    {
        refused = true;
        return false;
    }
    return true;
}

juce::Identifier OutsideNames::intern(std::string_view utf8, NameRule rule)
{
    if (utf8.empty())
        return {};
    if (const auto found = made.find(utf8); found != made.end())
        return found->second;
    if (!roomForAnother())
        return {};

    const auto text = juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
    if (text.isEmpty() || (rule != nullptr && !rule(text))) // empty: it started with a zero byte
        return {};
    const juce::Identifier name(text);
    const auto own = name.getCharPointer();
    made.emplace(std::string_view(own.getAddress(), own.sizeInBytes() - 1), name);
    return name;
}

bool OutsideNames::count(std::string_view text)
{
    if (counted.count(text) > 0)
        return true;
    if (!roomForAnother())
        return false;
    counted.insert(text);
    return true;
}
} // namespace tarvo

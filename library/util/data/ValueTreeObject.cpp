/*
 * Mirrors a value tree's children as owned objects built by the process-wide factory. The
 * constructor builds objects for the existing child trees, then starts listening. The listener
 * callbacks insert, remove and reorder those objects. Each object is found by its own tree, never
 * by index, because declined children have no object.
 */
#include "util/data/ValueTreeObject.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tarvo
{
ValueTreeObject::Factory ValueTreeObject::factory;

ValueTreeObject::ValueTreeObject(const juce::ValueTree& treeToMirror)
    : tree(treeToMirror)
{
    for (const auto& child : tree)
        if (auto object = makeChild(child))
            children.add(object.release());
    tree.addListener(this);
}

ValueTreeObject::~ValueTreeObject()
{
    tree.removeListener(this);
}

std::unique_ptr<ValueTreeObject> ValueTreeObject::makeChild(const juce::ValueTree& child)
{
    if (!factory)
        return nullptr;
    auto object = factory(child.getType(), child);
    // The parent is set only after the factory returns, so it is still null inside the child's
    // constructor.
    if (object != nullptr)
        object->parent = this;
    return object;
}

int ValueTreeObject::placeFor(const juce::ValueTree& child) const
{
    const auto childIndex = tree.indexOf(child);
    int place = 0;
    // Tree children A, B (declined) and C give objects [A, C]; when D is inserted at tree index 2,
    // A (index 0) is passed and C (index 3) stops the scan, so place is 1.
    while (place < children.size() && tree.indexOf(children.getUnchecked(place)->tree) < childIndex)
        ++place;
    return place;
}

int ValueTreeObject::indexOfObjectFor(const juce::ValueTree& child) const
{
    for (int i = 0; i < children.size(); ++i)
        if (children.getUnchecked(i)->tree == child)
            return i;
    return -1;
}

void ValueTreeObject::valueTreeChildAdded(juce::ValueTree& parentTree, juce::ValueTree& child)
{
    // Listeners also hear about changes deeper down, so only direct children are handled here.
    if (parentTree != tree)
        return;
    if (auto object = makeChild(child))
        children.insert(placeFor(child), object.release());
}

void ValueTreeObject::valueTreeChildRemoved(juce::ValueTree& parentTree, juce::ValueTree& child, int)
{
    if (parentTree != tree)
        return;
    const auto index = indexOfObjectFor(child);
    // A declined child has no object and yields -1; removing from the owned array deletes the
    // object.
    if (index >= 0)
        children.remove(index);
}

void ValueTreeObject::valueTreeChildOrderChanged(juce::ValueTree& parentTree, int, int)
{
    // Sorting the tree reports no indices, so the objects are put back into
    // the order of their trees whatever moved.
    if (parentTree != tree)
        return;
    std::vector<std::pair<int, ValueTreeObject*>> order;
    order.reserve(static_cast<size_t>(children.size()));
    for (auto* child : children)
        order.emplace_back(tree.indexOf(child->tree), child);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The objects are not deleted here, because order still holds them for re-adding.
    children.clear(false);
    for (const auto& entry : order)
        children.add(entry.second);
}
} // namespace tarvo

#pragma once

#include <functional>
#include <juce_data_structures/juce_data_structures.h>
#include <memory>

namespace tarvo
{
/** Keeps a tree of objects in step with a value tree: every child tree whose
    type the factory accepts gets an object, and when children are added,
    removed or reordered in the tree the objects follow. Model classes derive
    from it and install the factory once.

    Each object stays tied to its own child tree, so children that the
    factory declines never shift which object an insert, removal or move
    touches. Used on the one thread that changes the tree (normally the
    message thread). */
class ValueTreeObject : public juce::ValueTree::Listener
{
public:
    /** Makes the object for a child tree of the given type, or null when the
        type is not mirrored. */
    using Factory = std::function<std::unique_ptr<ValueTreeObject>(const juce::Identifier& type,
                                                                   const juce::ValueTree& child)>;

    /** The process-wide factory. Install it before the first object is made
        and leave it alone while objects exist; an empty factory declines
        every child. Guarded by that rule: it is only read while trees
        change, on the thread that changes them. */
    static Factory factory;

    explicit ValueTreeObject(const juce::ValueTree& treeToMirror);
    ~ValueTreeObject() override;

    juce::ValueTree& getTree() { return tree; }
    const juce::ValueTree& getTree() const { return tree; }

    /** Null for the root. */
    ValueTreeObject* getParent() const { return parent; }

    /** The mirrored children, in the order of their trees. */
    int getNumChildren() const { return children.size(); }
    ValueTreeObject* getChild(int index) const { return children[index]; }
    const juce::OwnedArray<ValueTreeObject>& getChildren() const { return children; }

    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded(juce::ValueTree& parentTree, juce::ValueTree& child) override;
    void valueTreeChildRemoved(juce::ValueTree& parentTree, juce::ValueTree& child, int formerIndex) override;
    void valueTreeChildOrderChanged(juce::ValueTree& parentTree, int oldIndex, int newIndex) override;
    void valueTreeParentChanged(juce::ValueTree&) override {}
    void valueTreeRedirected(juce::ValueTree&) override {}

private:
    std::unique_ptr<ValueTreeObject> makeChild(const juce::ValueTree& child);
    /** Where the object of the given child tree belongs among the children:
        after every object whose tree comes before it. */
    int placeFor(const juce::ValueTree& child) const;
    int indexOfObjectFor(const juce::ValueTree& child) const;

    juce::ValueTree tree;
    ValueTreeObject* parent = nullptr;
    juce::OwnedArray<ValueTreeObject> children;

    JUCE_DECLARE_NON_COPYABLE(ValueTreeObject)
};
} // namespace tarvo

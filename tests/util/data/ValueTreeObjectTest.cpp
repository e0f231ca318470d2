// Objects mirroring a value tree: they follow inserts, removals and moves,
// also when the factory declines some children.

#include "util/data/ValueTreeObject.h"

#include <gtest/gtest.h>

namespace
{
// Checks ValueTreeObject, which builds a child object for each child of a value tree that the
// static factory accepts and keeps those children in step as the tree changes. The fixture
// installs a factory that accepts only "item" children and makes Item objects, and it removes the
// factory after each test, because the factory is shared by every instance. Each case builds a
// tree, mirrors it, changes the tree and then reads the mirrored labels. The cases check order,
// parent pointers, grandchild updates and that destroyed mirrors stop listening. Declined "note"
// children make tree indices and mirror indices differ, and a second set of cases covers that.
const juce::Identifier itemType("item");
const juce::Identifier noteType("note"); // never mirrored

class Item : public tarvo::ValueTreeObject
{
public:
    explicit Item(const juce::ValueTree& mirrored)
        : ValueTreeObject(mirrored)
    {
    }
    // Reads the label live from the mirrored tree, so it always shows the tree's current value.
    juce::String label() const { return getTree()["label"].toString(); }
};

class MirrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Returning null declines a child; every child type other than itemType is declined.
        tarvo::ValueTreeObject::factory = [](const juce::Identifier& type, const juce::ValueTree& child)
        { return type == itemType ? std::make_unique<Item>(child) : nullptr; };
    }
    // The factory is static, so resetting it keeps one test's factory out of the next.
    void TearDown() override { tarvo::ValueTreeObject::factory = nullptr; }

    static juce::ValueTree child(const juce::Identifier& type, const juce::String& label)
    {
        juce::ValueTree tree(type);
        tree.setProperty("label", label, nullptr);
        return tree;
    }

    static juce::ValueTree treeOf(std::initializer_list<juce::ValueTree> children)
    {
        juce::ValueTree root("root");
        for (const auto& c : children)
            root.appendChild(c, nullptr);
        return root;
    }

    static juce::StringArray labels(const tarvo::ValueTreeObject& object)
    {
        juce::StringArray result;
        for (auto* c : object.getChildren())
        {
            // The cast holds only while the fixture's factory is installed, because that factory
            // makes nothing but Item objects.
            result.add(static_cast<Item*>(c)->label());
            // Each child must point back to the object whose list it is in.
            EXPECT_EQ(c->getParent(), &object);
        }
        return result;
    }
};

TEST_F(MirrorTest, MirrorsAcceptedChildrenInTreeOrder)
{
    auto root = treeOf({child(itemType, "a"), child(itemType, "b"), child(itemType, "c")});
    tarvo::ValueTreeObject mirror(root);
    EXPECT_EQ(labels(mirror), juce::StringArray({"a", "b", "c"}));
    EXPECT_EQ(mirror.getParent(), nullptr);
    EXPECT_EQ(mirror.getTree(), root);
    // Child 1 of the mirror is the object for child 1 of the tree, since every child here is
    // mirrored.
    EXPECT_EQ(mirror.getChild(1)->getTree(), root.getChild(1));
}

struct Change
{
    const char* what;
    std::function<void(juce::ValueTree&)> apply;
    juce::StringArray expected;
};

TEST_F(MirrorTest, FollowsInsertsRemovalsAndMoves)
{
    // Each change starts from a fresh tree a, b, c. Moving to index 99 lands at the end, and
    // moving from index 7, which does not exist, changes nothing.
    const std::vector<Change> changes = {
        {"insert at 1", [](auto& t) { t.addChild(child(itemType, "x"), 1, nullptr); }, {"a", "x", "b", "c"}},
        {"append", [](auto& t) { t.appendChild(child(itemType, "x"), nullptr); }, {"a", "b", "c", "x"}},
        {"remove 0", [](auto& t) { t.removeChild(0, nullptr); }, {"b", "c"}},
        {"remove all", [](auto& t) { t.removeAllChildren(nullptr); }, {}},
        {"move 0 to 2", [](auto& t) { t.moveChild(0, 2, nullptr); }, {"b", "c", "a"}},
        {"move 2 to 0", [](auto& t) { t.moveChild(2, 0, nullptr); }, {"c", "a", "b"}},
        {"move 0 to the end", [](auto& t) { t.moveChild(0, 99, nullptr); }, {"b", "c", "a"}},
        {"move from outside", [](auto& t) { t.moveChild(7, 0, nullptr); }, {"a", "b", "c"}},
        {"sort",
         [](auto& t)
         {
             struct Descending
             {
                 int compareElements(const juce::ValueTree& l, const juce::ValueTree& r) const
                 {
                     // Comparing right against left gives descending order by label.
                     return r["label"].toString().compare(l["label"].toString());
                 }
             } order;
             // The third argument keeps equal items in their original order.
             t.sort(order, nullptr, true);
         },
         {"c", "b", "a"}},
        {"add an unmirrored child",
         [](auto& t) { t.addChild(child(noteType, "n"), 0, nullptr); },
         {"a", "b", "c"}},
    };
    for (const auto& change : changes)
    {
        auto root = treeOf({child(itemType, "a"), child(itemType, "b"), child(itemType, "c")});
        tarvo::ValueTreeObject mirror(root);
        change.apply(root);
        EXPECT_EQ(labels(mirror), change.expected) << change.what;
    }
}

TEST_F(MirrorTest, ADeclinedChildBetweenTwoMirroredOnesShiftsNothing)
{
    // Each change starts from the tree a, n, b, with the note n at tree index 1. Inserting at tree
    // index 1 or 2 both put the new item between a and b in the mirror, and moves that only shift
    // the note leave the mirror as it was.
    const std::vector<Change> changes = {
        {"insert after the note",
         [](auto& t) { t.addChild(child(itemType, "x"), 2, nullptr); },
         {"a", "x", "b"}},
        {"insert before the note",
         [](auto& t) { t.addChild(child(itemType, "x"), 1, nullptr); },
         {"a", "x", "b"}},
        {"insert at the end", [](auto& t) { t.addChild(child(itemType, "x"), 3, nullptr); }, {"a", "b", "x"}},
        {"remove the item after the note", [](auto& t) { t.removeChild(2, nullptr); }, {"a"}},
        {"remove the note", [](auto& t) { t.removeChild(1, nullptr); }, {"a", "b"}},
        {"move the last item to the front", [](auto& t) { t.moveChild(2, 0, nullptr); }, {"b", "a"}},
        {"move the note to the front", [](auto& t) { t.moveChild(1, 0, nullptr); }, {"a", "b"}},
        {"move the first item past the note", [](auto& t) { t.moveChild(0, 1, nullptr); }, {"a", "b"}},
    };
    for (const auto& change : changes)
    {
        auto root = treeOf({child(itemType, "a"), child(noteType, "n"), child(itemType, "b")});
        tarvo::ValueTreeObject mirror(root);
        ASSERT_EQ(labels(mirror), juce::StringArray({"a", "b"}));
        change.apply(root);
        EXPECT_EQ(labels(mirror), change.expected) << change.what;
        for (auto* c : mirror.getChildren())
            EXPECT_EQ(root.indexOf(c->getTree()) >= 0, true) << change.what;
    }
}

TEST_F(MirrorTest, GrandchildChangesReachTheChildThatMirrorsTheirParent)
{
    auto grandchildren = child(itemType, "g");
    grandchildren.appendChild(child(itemType, "g1"), nullptr);
    auto root = treeOf({child(itemType, "a"), grandchildren});
    tarvo::ValueTreeObject mirror(root);
    auto* middle = mirror.getChild(1);
    ASSERT_EQ(labels(*middle), juce::StringArray({"g1"}));

    // Appending to the grandchild level reaches the middle object, while the root's own children
    // stay as they were.
    grandchildren.appendChild(child(itemType, "g2"), nullptr);
    EXPECT_EQ(labels(*middle), juce::StringArray({"g1", "g2"}));
    EXPECT_EQ(labels(mirror), juce::StringArray({"a", "g"}));
    // The new grandchild object is parented to the middle object, not to the root.
    EXPECT_EQ(middle->getChild(1)->getParent(), middle);

    grandchildren.removeChild(0, nullptr);
    EXPECT_EQ(labels(*middle), juce::StringArray({"g2"}));
    EXPECT_EQ(mirror.getNumChildren(), 2);
}

TEST_F(MirrorTest, WithoutAFactoryNothingIsMirrored)
{
    // Overrides the fixture's factory for this test only; TearDown clears it again afterwards.
    tarvo::ValueTreeObject::factory = nullptr;
    auto root = treeOf({child(itemType, "a")});
    tarvo::ValueTreeObject mirror(root);
    root.appendChild(child(itemType, "b"), nullptr);
    EXPECT_EQ(mirror.getNumChildren(), 0);
}

TEST_F(MirrorTest, ChildObjectsGoWithTheirParentAndStopListening)
{
    // Counts live Counted objects across construction and destruction; it is static because the
    // class below is local to the test.
    static int alive = 0;
    struct Counted : tarvo::ValueTreeObject
    {
        explicit Counted(const juce::ValueTree& t)
            : ValueTreeObject(t)
        {
            ++alive;
        }
        ~Counted() override { --alive; }
    };
    // This factory accepts every child type, so both children are counted.
    tarvo::ValueTreeObject::factory = [](const juce::Identifier&, const juce::ValueTree& c)
    { return std::make_unique<Counted>(c); };

    auto root = treeOf({child(itemType, "a"), child(itemType, "b")});
    auto kept = root.getChild(0);
    {
        tarvo::ValueTreeObject mirror(root);
        EXPECT_EQ(alive, 2);
        root.removeChild(1, nullptr);
        // Removing a tree child destroys the object that mirrors it.
        EXPECT_EQ(alive, 1);
    }
    // Leaving the scope destroys the mirror along with the child objects it still holds.
    EXPECT_EQ(alive, 0);
    kept.appendChild(child(itemType, "late"), nullptr); // nobody listens any more
    // The counter stays at zero, so no object survived to build a new child when the kept tree
    // changed.
    EXPECT_EQ(alive, 0);
}
} // namespace

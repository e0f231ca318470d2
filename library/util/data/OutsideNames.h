#pragma once

#include <cstddef>
#include <juce_core/juce_core.h>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tarvo
{
/** An object read from outside (a MessagePack map, a property-list or JSON
    dictionary) with more keys makes its document unreadable: the framework's
    objects look each new key up in linear time, so this bounds what one
    object costs. */
constexpr int maxKeysPerObject = 256;

/** The names one document read from outside (element, attribute and map
    keys) on their way into the framework's process-wide pool of names, which
    every juce::Identifier lives in.

    That pool is a sorted array with a linear insert under one lock, and it
    keeps a name until it is swept. Left alone, a document of many distinct
    names makes reading quadratic, and a host that sends such documents again
    and again makes the pool, and every later insert, grow without end. So a
    reader makes one of these per document and takes every name through it:

    - a document may bring at most maxDistinct distinct names; past that the
      reader gives the document up, having made no more than that many;
    - each distinct name is made once per document, however often it
      repeats, so repeats cost one hash lookup instead of a pool lookup;
    - names that documents brought are counted process-wide, and once the
      count passes sweepAfterNames the next document first sweeps the pool of
      the names that nobody holds any more (what the program keeps stays).

    One thread per object; the process-wide count is atomic and the sweep
    runs under the pool's own lock. */
class OutsideNames
{
public:
    /** Distinct names one document may bring: far more than any state, program,
        feed or settings document has, few enough that making them all is
        cheap. Each new name shifts the pool's later entries one by one, so a
        document's cost there grows with this bound times the pool's size. */
    static constexpr size_t defaultMaxDistinct = 2048;

    /** Names documents may bring in before the pool is swept: as many as one
        document, so the pool holds at most what the program keeps plus
        about two documents' worth. */
    static constexpr size_t sweepAfterNames = 2048;

    explicit OutsideNames(size_t maxDistinct = defaultMaxDistinct);
    ~OutsideNames();

    /** Tells whether a new name may be one: a reader's own rule for its names,
        asked once per distinct name. */
    using NameRule = bool (*)(const juce::String& name);

    /** The name (valid UTF-8) as an identifier; the null identifier when it is
        empty, breaks the rule, or the document has already brought
        maxDistinct others, which also makes exhausted() true. */
    juce::Identifier intern(std::string_view utf8, NameRule rule = nullptr);

    /** Counts a name that the caller will have the framework make itself
        (the text must outlive this object). False past maxDistinct. */
    bool count(std::string_view text);

    /** True once a name was refused: the document is to be given up. */
    bool exhausted() const noexcept { return refused; }

    size_t distinctNames() const noexcept { return made.size() + counted.size(); }

    /** Sweeps the pool now: every name that nothing but the pool holds goes. */
    static void sweepPool();

private:
    bool roomForAnother();

    const size_t maxDistinct;
    bool refused = false;
    // Keys view the identifiers' own text, which the pool never moves.
    std::unordered_map<std::string_view, juce::Identifier> made;
    std::unordered_set<std::string_view> counted;

    JUCE_DECLARE_NON_COPYABLE(OutsideNames)
};
} // namespace tarvo

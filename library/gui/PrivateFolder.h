#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** A folder that only the current user can enter, as the child of a shared
    parent (such as the temporary folder): made with owner-only rights when
    missing. An existing entry of that name is used only when it is a real
    folder (a link is never followed), owned by the user and closed to
    everyone else; otherwise the result is the invalid file, and the caller
    does without the folder rather than use one that others can plant files in
    or read. */
juce::File openPrivateFolder(const juce::File& parent, const juce::String& name);

/** A name for a per-user child of a shared folder: the base name and the
    user's id, so users of one machine never meet on the same name. */
juce::String perUserFolderName(const juce::String& base);
} // namespace tarvo

/*
 * Creates the folder owner-only with mkdir, then accepts it, new or existing, only when lstat
 * shows a directory owned by the effective user with no group or other bits; per-user names append
 * that user's numeric id.
 */
#include "gui/PrivateFolder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo
{
namespace
{
bool isPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
} // namespace

juce::File openPrivateFolder(const juce::File& parent, const juce::String& name)
{
    if (name.isEmpty() || name.containsAnyOf("/\\") || name == "." || name == "..")
        return {};
    const auto folder = parent.getChildFile(name);
    const auto path = folder.getFullPathName().toStdString();

    // EEXIST falls through, so an existing entry faces the same lstat check as a new one.
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    // lstat: a link planted under the name is refused, never followed.
    struct stat info = {};
    if (lstat(path.c_str(), &info) != 0 || !isPrivateFolder(info))
        return {};
    return folder;
}

juce::String perUserFolderName(const juce::String& base)
{
    return base + "-" + juce::String(static_cast<juce::int64>(geteuid()));
}
} // namespace tarvo

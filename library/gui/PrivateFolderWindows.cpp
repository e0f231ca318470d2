// The Windows half of the private folder. The user's temporary folder is
// already closed to other users, and a new folder inherits its rights; what
// is refused here is a name that is not a real folder (a junction or a
// link planted under it).

#include "gui/PrivateFolder.h"

#include <windows.h>

namespace tarvo
{
juce::File openPrivateFolder(const juce::File& parent, const juce::String& name)
{
    if (name.isEmpty() || name.containsAnyOf("/\\:") || name == "." || name == "..")
        return {};
    const auto folder = parent.getChildFile(name);
    const auto path = folder.getFullPathName();

    if (!::CreateDirectoryW(path.toWideCharPointer(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return {};
    const auto attributes = ::GetFileAttributesW(path.toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return {};
    return folder;
}

juce::String perUserFolderName(const juce::String& base)
{
    wchar_t user[257] = {};
    DWORD length = 257;
    if (!::GetUserNameW(user, &length))
        return base;
    return base + "-" + juce::File::createLegalFileName(juce::String(user));
}
} // namespace tarvo

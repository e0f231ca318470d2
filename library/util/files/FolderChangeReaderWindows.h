#pragma once

#include "util/files/FolderChangeReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tarvo
{
/** One record of a directory-change read: the system's action (1 added,
    2 removed, 3 modified, 4 old name, 5 new name) and the name relative to
    the watched folder, in UTF-16. */
struct DirectoryChangeRecord
{
    std::uint32_t action = 0;
    const wchar_t* name = nullptr;
    std::size_t nameLength = 0; // UTF-16 code units
};

/** Walks the records in the bytes of one read, from the first to the last
    (each names the offset of the next; 0 ends the list). A record that the
    bytes cut off, whose name runs past them, or whose next offset does not
    move forward ends the walk. */
void forEachDirectoryChangeRecord(const void* bytes, std::size_t size,
                                  const std::function<void(const DirectoryChangeRecord&)>& visit);

/** The event of a system action; false for an action it does not know. */
bool eventOfDirectoryChangeAction(std::uint32_t action, FileSystemEvent& event);
} // namespace tarvo

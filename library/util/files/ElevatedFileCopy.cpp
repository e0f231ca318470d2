#include "util/files/ElevatedFileCopy.h"

#include "util/files/ElevatedRunner.h"

#include <algorithm>
#include <juce_events/juce_events.h>

namespace tarvo
{
namespace
{
bool deleteDirectly(const juce::File& item)
{
    if (item.existsAsFile())
        return item.deleteFile();
    if (item.isDirectory())
        return item.deleteRecursively(false);
    return true; // nothing there: nothing to do
}

bool createDirectly(const juce::File& folder)
{
    if (!folder.isDirectory())
        folder.createDirectory();
    return folder.isDirectory();
}

bool copyDirectly(const juce::File& source, const juce::File& destination)
{
    const auto parent = destination.getParentDirectory();
    if (!parent.isDirectory())
        parent.createDirectory();
    return parent.isDirectory() && source.copyFileTo(destination);
}

bool liesWithin(const juce::File& item, const juce::File& folder)
{
    return item == folder || item.isAChildOf(folder);
}

bool liesWithinAny(const juce::File& item, const juce::Array<juce::File>& folders)
{
    for (const auto& folder : folders)
        if (liesWithin(item, folder))
            return true;
    return false;
}

/** What is left for the raised script, as it stands on the disk when the
    script is written. */
struct Leftover
{
    juce::Array<juce::File> deletions, deletedFolders; // the latter: those that are folders
    juce::Array<juce::File> folders;
    std::vector<std::pair<juce::File, juce::File>> copies;

    ElevatedScript script() const
    {
        ElevatedScript script;
        for (const auto& item : deletions)
            script.deletions.push_back({item.getFullPathName(), deletedFolders.contains(item)});
        for (const auto& folder : folders)
            script.foldersToCreate.add(folder.getFullPathName());
        for (const auto& [source, destination] : copies)
            script.copies.emplace_back(source.getFullPathName(), destination.getFullPathName());
        return script;
    }

    /** Whether the work is on the disk: what was to go is gone (unless made
        again by the script's own folders or copies), the folders exist, and
        each destination is a file of its source's size (the last copy onto
        it, where there are several). A run that ends with exit code 0 says
        too little: the interpreter may have read the paths differently. */
    bool isDone() const
    {
        juce::Array<juce::File> madeAgain(folders);
        for (const auto& copy : copies)
            madeAgain.add(copy.second);
        for (const auto& item : deletions)
        {
            const bool refilled = std::any_of(madeAgain.begin(), madeAgain.end(),
                                              [&](const juce::File& made) { return liesWithin(made, item); });
            if (!refilled && item.exists())
                return false;
        }
        for (const auto& folder : folders)
            if (!folder.isDirectory())
                return false;
        juce::Array<juce::File> checked;
        for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy)
        {
            const auto& [source, destination] = *copy;
            if (checked.contains(destination))
                continue;
            checked.add(destination);
            if (!destination.existsAsFile() || destination.getSize() != source.getSize())
                return false;
        }
        return true;
    }
};

/** The script's work from what failed, checked against the disk now. A
    deletion of something no longer there is left out; the parent of each
    copy's destination is made when it is missing or the script removes it
    first. */
Leftover leftoverFrom(const juce::Array<juce::File>& failedDeletions,
                      const juce::Array<juce::File>& failedFolders,
                      const std::vector<std::pair<juce::File, juce::File>>& failedCopies)
{
    Leftover left;
    for (const auto& item : failedDeletions)
    {
        if (item.isDirectory())
            left.deletedFolders.add(item);
        if (item.isDirectory() || item.existsAsFile())
            left.deletions.add(item);
    }

    left.folders = failedFolders;
    for (const auto& copy : failedCopies)
    {
        const auto parent = copy.second.getParentDirectory();
        if (!parent.isDirectory() || liesWithinAny(parent, left.deletions))
            left.folders.addIfNotAlreadyThere(parent);
    }
    left.copies = failedCopies;
    return left;
}
} // namespace

ElevatedFileCopy::ElevatedFileCopy()
    : runner(elevated::runWithRaisedRights)
{
}

void ElevatedFileCopy::copyFile(const juce::File& source, const juce::File& destination)
{
    copies.emplace_back(source, destination);
}

void ElevatedFileCopy::createDir(const juce::File& folder)
{
    foldersToCreate.add(folder);
}

void ElevatedFileCopy::deleteItem(const juce::File& item)
{
    itemsToDelete.add(item);
}

void ElevatedFileCopy::setRunner(Runner newRunner)
{
    runner = newRunner ? std::move(newRunner) : Runner(elevated::runWithRaisedRights);
}

int ElevatedFileCopy::execute(bool launchSelf)
{
    juce::Array<juce::File> failedDeletions, failedFolders;
    std::vector<std::pair<juce::File, juce::File>> failedCopies;

    for (const auto& item : itemsToDelete)
        if (!deleteDirectly(item))
            failedDeletions.add(item);
    // Deletions come first: what would land inside something that only the
    // script can remove is left to the script, after that removal.
    for (const auto& folder : foldersToCreate)
        if (liesWithinAny(folder, failedDeletions) || !createDirectly(folder))
            failedFolders.add(folder);
    for (const auto& copy : copies)
        if (liesWithinAny(copy.second, failedDeletions) || !copyDirectly(copy.first, copy.second))
            failedCopies.push_back(copy);

    if (failedDeletions.isEmpty() && failedFolders.isEmpty() && failedCopies.empty())
        return done;

    const auto left = leftoverFrom(failedDeletions, failedFolders, failedCopies);
    int result = notStarted;
    {
        // Held until the raised run has ended; gone with this scope.
        const auto script = elevated::holdScript(left.script());
        if (script == nullptr)
            return notStarted;
        result = runner(elevated::scriptCommand(script->getFile(), launchSelf));
    }
    if (result == done && !left.isDone())
        return scriptFailed;
    return result;
}

bool ElevatedFileCopy::processCommandLine(const juce::String& commandLine)
{
    if (!commandLine.contains(elevatedFileCopySwitch))
        return false;

    const auto path = scriptPathFromCommandLine(commandLine);
    // Only a full path: a relative one would depend on where we were started.
    const bool runnable = juce::File::isAbsolutePath(path) && juce::File(path).existsAsFile();
    const int exitCode = runnable ? elevated::runScript(juce::File(path)) : 0;

    // A program without an application object has no loop to end.
    if (auto* application = juce::JUCEApplicationBase::getInstance())
    {
        if (runnable)
            application->setApplicationReturnValue(exitCode);
        juce::JUCEApplicationBase::quit();
    }
    return true;
}
} // namespace tarvo

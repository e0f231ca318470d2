#include "util/files/ElevatedFileCopy.h"

#include "util/files/ElevatedRunner.h"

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

/** The script's lines from what failed, checked against the disk now. */
ElevatedScript scriptFor(const juce::Array<juce::File>& failedDeletions,
                         const juce::Array<juce::File>& failedFolders,
                         const std::vector<std::pair<juce::File, juce::File>>& failedCopies)
{
    ElevatedScript script;
    for (const auto& item : failedDeletions)
    {
        if (item.isDirectory())
            script.deletions.push_back({item.getFullPathName(), true});
        else if (item.existsAsFile())
            script.deletions.push_back({item.getFullPathName(), false});
    }

    auto folders = failedFolders;
    for (const auto& copy : failedCopies)
    {
        const auto parent = copy.second.getParentDirectory();
        if (!parent.isDirectory())
            folders.addIfNotAlreadyThere(parent);
    }
    for (const auto& folder : folders)
        script.foldersToCreate.add(folder.getFullPathName());

    for (const auto& [source, destination] : failedCopies)
        script.copies.emplace_back(source.getFullPathName(), destination.getFullPathName());
    return script;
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
    for (const auto& folder : foldersToCreate)
        if (!createDirectly(folder))
            failedFolders.add(folder);
    for (const auto& copy : copies)
        if (!copyDirectly(copy.first, copy.second))
            failedCopies.push_back(copy);

    if (failedDeletions.isEmpty() && failedFolders.isEmpty() && failedCopies.empty())
        return done;

    const auto script = elevated::writeScriptFile(
        elevated::scriptText(scriptFor(failedDeletions, failedFolders, failedCopies)));
    if (script == juce::File())
        return notStarted;
    const int result = runner(elevated::scriptCommand(script, launchSelf));
    script.deleteFile();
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

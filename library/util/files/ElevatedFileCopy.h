#pragma once

#include <functional>
#include <juce_core/juce_core.h>
#include <utility>
#include <vector>

namespace tarvo
{
/** A batch of deletions, folder creations and copies that may need
    administrator rights. execute() first tries each with the rights the
    program has; whatever fails goes into one script, which runs once with
    raised rights, so the user is asked at most once per batch.

    The lists only grow: a second execute() repeats the work that is left. */
class ElevatedFileCopy
{
public:
    /** Results of execute(). */
    enum Result
    {
        done = 0,         // everything done, directly or by the script
        scriptFailed = 1, // the script ran and ended with a non-zero exit code, or its work is not
                          // on the disk afterwards
        declined = 2,     // the user declined to raise the rights
        notStarted = 3    // the script could not be started for another reason
    };

    /** Runs a command (program first, then its arguments) with raised rights,
        waits for it to end and gives one of the results. */
    using Runner = std::function<int(const juce::StringArray& command)>;

    ElevatedFileCopy();

    /** Copies source over destination, creating the destination's folder. */
    void copyFile(const juce::File& source, const juce::File& destination);

    /** Makes sure the folder (and its parents) exists. */
    void createDir(const juce::File& folder);

    /** Removes a file, or a folder with its contents (links not followed). */
    void deleteItem(const juce::File& item);

    /** Carries out the batch: deletions, then folder creations, then copies,
        each in the order added (what lies inside an item whose deletion
        needs the script is left to the script too). Blocks until the raised
        script, if any, has ended; never call it where blocking is not
        allowed. The script cannot be changed between the user's consent and
        its end, and its work is checked on the disk afterwards. With
        launchSelf the script is run by a second instance of the running
        program, which must call processCommandLine first thing. */
    int execute(bool launchSelf);

    /** Replaces the system's way of raising rights (tests, or a program with
        its own). */
    void setRunner(Runner newRunner);

    /** The raised instance's part of launchSelf. False when the command line
        lacks the switch "--elevatedfilecopy". Otherwise runs the script it
        names (when that is an existing file given by its full path), sets the
        application's return value to the script's exit code (1 when the
        interpreter did not start), asks the application to quit and returns
        true. */
    static bool processCommandLine(const juce::String& commandLine);

private:
    std::vector<std::pair<juce::File, juce::File>> copies;
    juce::Array<juce::File> foldersToCreate;
    juce::Array<juce::File> itemsToDelete;
    Runner runner;

    JUCE_DECLARE_NON_COPYABLE(ElevatedFileCopy)
};
} // namespace tarvo

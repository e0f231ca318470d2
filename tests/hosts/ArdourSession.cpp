#include "ArdourSession.h"

namespace tarvo::test
{
ArdourSession::ArdourSession(const juce::File& setUpFolder, const juce::File& plugin)
    : folder(setUpFolder)
{
    for (auto* sub : {"home/.cache", "home/.config", "vst", "sessions"})
        folder.getChildFile(sub).createDirectory();
    const auto installed = folder.getChildFile("vst").getChildFile(plugin.getFileName());
    plugin.copyFileTo(installed);
    // Ardour takes a scanned plug-in only when its cache entry is newer than
    // the file, to the second: make the copy a minute old.
    installed.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(1));
    // Ardour lists a VST 2 plug-in only once its scanner has indexed it into
    // the same home's cache.
    auto command = environment();
    command.add("LD_LIBRARY_PATH=" + juce::File(ARDOUR_VST_SCANNER).getParentDirectory().getFullPathName());
    command.addArray(juce::StringArray{ARDOUR_VST_SCANNER, "--force", installed.getFullPathName()});
    scanRun = run(command, 120);
}

juce::StringArray ArdourSession::environment() const
{
    const auto home = folder.getChildFile("home");
    const auto vst = folder.getChildFile("vst").getFullPathName();
    // Ardour does not take a plug-in it cannot reach a display for; the
    // tests' DISPLAY names none that exists, so the session runs without.
    return {"env",
            "-u",
            "DISPLAY",
            "HOME=" + home.getFullPathName(),
            "XDG_CACHE_HOME=" + home.getChildFile(".cache").getFullPathName(),
            "XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName(),
            "VST_PATH=" + vst,
            "LXVST_PATH=" + vst};
}

ArdourSession::Run ArdourSession::runLua(const juce::String& script, int timeoutSeconds) const
{
    const auto file = folder.getNonexistentChildFile("script", ".lua");
    file.replaceWithText(script);
    auto command = environment();
    command.addArray(juce::StringArray{ARDOUR_LUA, file.getFullPathName()});
    return run(command, timeoutSeconds);
}

ArdourSession::Run ArdourSession::run(const juce::StringArray& command, int timeoutSeconds) const
{
    // timeout(1) ends a hung host; its exit code then is 124.
    auto withTimeout = juce::StringArray{"timeout", "--kill-after=10", juce::String(timeoutSeconds)};
    withTimeout.addArray(command);

    Run result;
    juce::ChildProcess child;
    if (!child.start(withTimeout))
    {
        result.output = "could not start " + command.joinIntoString(" ");
        return result;
    }
    result.output = child.readAllProcessOutput();
    child.waitForProcessToFinish(10000);
    result.exitCode = static_cast<int>(child.getExitCode());
    return result;
}

bool replaceSessionChunks(const juce::File& sessionFile, const juce::MemoryBlock& chunk)
{
    auto text = sessionFile.loadFileAsString();
    // Standard base64, as hosts store it (MemoryBlock's own is another alphabet).
    juce::MemoryOutputStream standard;
    juce::Base64::convertToBase64(standard, chunk.getData(), chunk.getSize());

    juce::String result;
    int replaced = 0;
    int position = 0;
    for (;;)
    {
        const auto open = text.indexOf(position, "<chunk");
        if (open < 0)
            break;
        const auto contentStart = text.indexOf(open, ">") + 1;
        const auto close = text.indexOf(contentStart, "</chunk>");
        if (contentStart <= 0 || close < 0)
            return false;
        result << text.substring(position, contentStart) << standard.toString();
        position = close;
        ++replaced;
    }
    result << text.substring(position);
    return replaced > 0 && sessionFile.replaceWithText(result);
}
} // namespace tarvo::test

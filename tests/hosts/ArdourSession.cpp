/*
 * Sets up a private Ardour in one folder: it makes the home, cache, config and plug-in folders,
 * copies in the given plug-in builds, ages their files, and runs the matching scanner on each VST
 * 2 module or VST3 bundle. Every child program is started through env(1) with the variables from
 * environment(), so the scanners, the Lua session and the cache reads all use this folder. The
 * constructor does the scanning, so scan() and vst3Scan() hold results as soon as an object
 * exists. replaceSessionChunks and ardourLuaHelpers work on saved session files and on the Lua
 * scripts passed to runLua.
 */
#include "ArdourSession.h"

namespace tarvo::test
{
namespace
{
/** Ardour takes a scanned plug-in only when its cache entry is newer than the
    file, to the second: the copies are made a minute old. */
void makeOlderThanItsScan(const juce::File& file)
{
    file.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(1));
}

// The assignment is passed to env ahead of the scanner's path, so the scanner finds shared
// libraries in its own directory.
juce::String scannerLibraries()
{
    return "LD_LIBRARY_PATH=" + juce::File(ARDOUR_VST_SCANNER).getParentDirectory().getFullPathName();
}
} // namespace

// Shorthand for a set-up with only a VST 2 module, which the old-style constructor scans.
ArdourSession::ArdourSession(const juce::File& setUpFolder, const juce::File& plugin)
    : ArdourSession(setUpFolder, Plugins{plugin, {}, {}})
{
}

ArdourSession::ArdourSession(const juce::File& setUpFolder, const Plugins& plugins)
    : folder(setUpFolder)
{
    // These folders must exist before the scanners run, since environment() points HOME, the XDG
    // folders and the plug-in search paths at them.
    for (auto* sub : {"home/.cache", "home/.config", "vst", "lv2", "vst3", "sessions"})
        folder.getChildFile(sub).createDirectory();

    // A default-constructed File marks a format that is not wanted, so nothing is copied or
    // scanned for it.
    if (plugins.vst2 != juce::File())
    {
        const auto installed = folder.getChildFile("vst").getChildFile(plugins.vst2.getFileName());
        plugins.vst2.copyFileTo(installed);
        makeOlderThanItsScan(installed);
        // Ardour lists a VST 2 plug-in only once its scanner has indexed it
        // into the same home's cache.
        auto command = environment();
        command.add(scannerLibraries());
        command.addArray(juce::StringArray{ARDOUR_VST_SCANNER, "--force", installed.getFullPathName()});
        // Allowed 120 s; without a VST 2 module, scanRun keeps its default value.
        scanRun = run(command, 120);
    }
    if (plugins.lv2Bundle != juce::File())
        plugins.lv2Bundle.copyDirectoryTo(
            folder.getChildFile("lv2").getChildFile(plugins.lv2Bundle.getFileName()));
    if (plugins.vst3Bundle != juce::File())
    {
        const auto installed = folder.getChildFile("vst3").getChildFile(plugins.vst3Bundle.getFileName());
        plugins.vst3Bundle.copyDirectoryTo(installed);
        // A VST3 bundle is a directory, so every file inside it, at any depth, is aged, not just
        // the bundle itself.
        for (const auto& entry : juce::RangedDirectoryIterator(installed, true, "*", juce::File::findFiles))
            makeOlderThanItsScan(entry.getFile());
        // As for VST 2: listed only once scanned into the cache.
        auto command = environment();
        command.add(scannerLibraries());
        // --force makes the scanner scan again even if it has seen the bundle before, and
        // --verbose adds detail to vst3ScanRun's output, which tests print when the scan fails.
        command.addArray(
            juce::StringArray{ARDOUR_VST3_SCANNER, "--force", "--verbose", installed.getFullPathName()});
        vst3ScanRun = run(command, 120);
    }
}

std::unique_ptr<juce::XmlElement> ArdourSession::vst3Cache() const
{
    const auto cache = folder.getChildFile("home/.cache");
    // Searches the cache recursively and returns the first .v3i file that parses as XML; files
    // that do not parse are skipped, and nullptr means none was found.
    for (const auto& entry : juce::RangedDirectoryIterator(cache, true, "*.v3i", juce::File::findFiles))
        if (auto document = juce::XmlDocument::parse(entry.getFile()))
            return document;
    return nullptr;
}

juce::StringArray ArdourSession::environment() const
{
    const auto home = folder.getChildFile("home");
    const auto vst = folder.getChildFile("vst").getFullPathName();
    const auto lv2 = folder.getChildFile("lv2").getFullPathName();
    const auto vst3 = folder.getChildFile("vst3").getFullPathName();
    // Ardour does not take a plug-in it cannot reach a display for; the
    // tests' DISPLAY names none that exists, so the session runs without.
    // The plug-in then reaches for ":0", where the tests' own X servers
    // never are.
    return {"env",
            "-u",
            "DISPLAY",
            "HOME=" + home.getFullPathName(),
            "XDG_CACHE_HOME=" + home.getChildFile(".cache").getFullPathName(),
            "XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName(),
            "VST_PATH=" + vst,
            "LXVST_PATH=" + vst,
            "LV2_PATH=" + lv2,
            "VST3_PATH=" + vst3};
}

ArdourSession::Run ArdourSession::runLua(const juce::String& script, int timeoutSeconds) const
{
    // Each call writes a new script file, so earlier scripts stay in the folder next to the new
    // one.
    const auto file = folder.getNonexistentChildFile("script", ".lua");
    file.replaceWithText(script);
    auto command = environment();
    command.addArray(juce::StringArray{ARDOUR_LUA, file.getFullPathName()});
    return run(command, timeoutSeconds);
}

ArdourSession::Run ArdourSession::run(const juce::StringArray& command, int timeoutSeconds) const
{
    // Every child program goes through this one place, with the given time-out.
    return tarvo::test::runProgram(command, timeoutSeconds);
}

// Copies the text up to and including the '>' of each "<chunk" tag, writes the base64 in place of
// the old content, and resumes at "</chunk>" so the closing tag is kept. Example: "<chunk
// id='1'>OLD</chunk>" becomes "<chunk id='1'>NEW</chunk>".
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
        // indexOf gives -1 when there is no '>', which becomes 0 after the +1. Either failure
        // returns before anything is written, so the file is left unchanged.
        if (contentStart <= 0 || close < 0)
            return false;
        result << text.substring(position, contentStart) << standard.toString();
        // Starting the next search at "</chunk>" is enough, because "</chunk" does not contain
        // "<chunk".
        position = close;
        ++replaced;
    }
    result << text.substring(position);
    // A file with no chunk returns false and is not rewritten.
    return replaced > 0 && sessionFile.replaceWithText(result);
}
juce::String ardourLuaHelpers()
{
    // Selects the dummy back end before anything else. find() with no kind returns the first
    // plug-in with that name. control() raises an error for an unknown name. advance() polls up to
    // 1200 times at 50 ms, about 60 s in all, before it fails. noiseTrack() puts the generator
    // first in the chain and sets its parameter 0 to the level and parameter 1 to the type.
    return R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local function find(name, kind)
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.name == name and (kind == nil or p.type == kind) then return p end
  end
  return nil
end
local function control(proc, name)
  local automatable = proc:to_insert():to_automatable()
  for p in automatable:all_automatable_params():iter() do
    local c = automatable:automation_control(p, false)
    if c:name() == name then return c end
  end
  error("no control " .. name)
end
local function set(proc, name, value)
  control(proc, name):set_value(value, PBD.GroupControlDisposition.NoGroup)
end
-- Waits until the transport has moved on by this many samples: the dummy
-- engine may fall behind the clock on a busy machine.
local function advance(session, samples)
  local start = session:transport_sample()
  for i = 1, 1200 do
    if session:transport_sample() - start >= samples then return end
    ARDOUR.LuaAPI.usleep(50000)
  end
  error("the transport does not move")
end
-- A stereo track whose sound is Ardour's noise generator at a peak level in
-- dBFS; the type (0 uniform white, 1 Gaussian white, 2 pink) stays white if not given.
local function noiseTrack(session, name, level, noiseType)
  local t = session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                                    ARDOUR.TrackMode.Normal, true):front()
  local noise = find("ACE Noise")
  local generator = ARDOUR.LuaAPI.new_plugin(session, noise.unique_id, noise.type, "")
  assert(t:add_processor_by_index(generator, 0, nil, true) == 0, "no noise")
  ARDOUR.LuaAPI.set_processor_param(generator, 0, level)
  if noiseType ~= nil then ARDOUR.LuaAPI.set_processor_param(generator, 1, noiseType) end
  return t
end
)lua";
}
} // namespace tarvo::test

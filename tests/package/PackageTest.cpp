// The Debian package as Debian's tools and the hosts see it. lintian finds no
// error in it. Installed with apt-get on this machine, every format lies where
// hosts look without settings: lilv and Ardour list it with no plug-in path
// set, Ardour's scanners read the VST 2 module and the VST3 bundle, and the
// menu entry's command runs. Removed, it leaves the system's folders exactly
// as they were.

#include "support/ChildProgram.h"
#include "support/TestEnvironment.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
using tarvo::test::ProgramRun;
using tarvo::test::runProgram;

const juce::File deb{CAMBREL_DEB};

/** The folders the package writes into, and everything in them. */
std::set<std::string> systemFiles()
{
    std::set<std::string> files;
    for (const auto* folder :
         {"/usr/lib/vst", "/usr/lib/lv2", "/usr/lib/vst3", "/usr/lib/clap", "/usr/bin",
          "/usr/share/applications", "/usr/share/man/man1", "/usr/share/doc", "/usr/share/icons/hicolor"})
    {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            files.insert(it->path().string());
        files.insert(folder);
    }
    return files;
}

/** apt-get and dpkg as root: directly, or through sudo without a password. */
juce::StringArray asRoot(const juce::StringArray& command)
{
    juce::StringArray full{"env", "DEBIAN_FRONTEND=noninteractive"};
    if (geteuid() != 0)
        full.addArray(juce::StringArray{"sudo", "-n"});
    full.addArray(command);
    return full;
}

bool canBeRoot()
{
    return geteuid() == 0 || runProgram({"sudo", "-n", "true"}, 30).exitCode == 0;
}

bool isInstalled()
{
    const auto run = runProgram({"dpkg-query", "-W", "-f=${Status}", "cambrel"}, 30);
    return run.output.contains("install ok installed");
}

/** A program run with a home of its own and no plug-in path set, as a user's session would. */
ProgramRun runPlain(const juce::File& home, const juce::StringArray& command, int timeoutSeconds = 120)
{
    juce::StringArray full{"env", "-u", "DISPLAY"};
    for (const auto* path : {"VST_PATH", "LXVST_PATH", "LV2_PATH", "VST3_PATH", "CLAP_PATH"})
        full.addArray(juce::StringArray{"-u", path});
    full.add("HOME=" + home.getFullPathName());
    full.add("XDG_CACHE_HOME=" + home.getChildFile(".cache").getFullPathName());
    full.add("XDG_CONFIG_HOME=" + home.getChildFile(".config").getFullPathName());
    full.addArray(command);
    return runProgram(full, timeoutSeconds);
}

TEST(Package, LintianFindsNoError)
{
    ASSERT_TRUE(deb.existsAsFile()) << deb.getFullPathName();
    const auto run = runProgram({LINTIAN, "--tag-display-limit", "0", deb.getFullPathName()}, 600);
    for (const auto& line : juce::StringArray::fromLines(run.output))
        EXPECT_FALSE(line.startsWith("E:")) << line;
    // lintian's exit code is 2 for errors; warnings alone leave it 0 or 1 by its settings.
    EXPECT_NE(run.exitCode, 2) << run.output;
}

TEST(Package, InstalledEveryFormatIsWhereHostsLookAndRemovedNothingRemains)
{
    ASSERT_TRUE(deb.existsAsFile()) << deb.getFullPathName();
    if (!canBeRoot())
        GTEST_SKIP() << "installing needs root or sudo without a password";
    if (isInstalled())
        GTEST_SKIP() << "cambrel is installed on this machine already; this test leaves it alone";

    const auto before = systemFiles();
    const auto install = runProgram(asRoot({"apt-get", "install", "-y", "-q", deb.getFullPathName()}), 600);
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const auto remove = [] { return runProgram(asRoot({"apt-get", "remove", "-y", "-q", "cambrel"}), 600); };
    // Whatever fails below, the machine gets its folders back.
    struct Removal
    {
        std::function<ProgramRun()> run;
        ~Removal()
        {
            if (run)
                (void)run();
        }
    } removal{remove};

    for (const auto* file : {"/usr/lib/vst/Cambrel.so", "/usr/lib/lv2/Cambrel.lv2/manifest.ttl",
                             "/usr/lib/vst3/Cambrel.vst3/Contents/x86_64-linux/Cambrel.so",
                             "/usr/bin/cambrel", "/usr/share/applications/cambrel.desktop",
                             "/usr/share/man/man1/cambrel.1.gz", "/usr/share/doc/cambrel/copyright"})
        EXPECT_TRUE(juce::File(file).existsAsFile()) << file;
#ifdef CAMBREL_PACKAGE_HAS_CLAP
    EXPECT_TRUE(juce::File("/usr/lib/clap/Cambrel.clap").existsAsFile());
#endif

    const auto home = juce::File(tarvo::test::temporaryHome().string()).getChildFile("package-user");
    for (const auto* sub : {".cache", ".config"})
        home.getChildFile(sub).createDirectory();

    // lilv finds the bundle in its default folders.
    const auto lv2ls = runPlain(home, {"lv2ls"});
    EXPECT_TRUE(lv2ls.output.contains(CAMBREL_LV2_URI)) << lv2ls.output;
    const auto lv2info = runPlain(home, {"lv2info", CAMBREL_LV2_URI});
    EXPECT_TRUE(lv2info.output.contains("/usr/lib/lv2/Cambrel.lv2/")) << lv2info.output;

    // Ardour's scanners read the module and the bundle, and Ardour then
    // lists all three formats with no plug-in path set.
    const juce::String scanners = "/usr/lib/ardour7";
    if (juce::File(ARDOUR_LUA).existsAsFile() && juce::File(scanners).isDirectory())
    {
        const auto vst = runPlain(home, {"LD_LIBRARY_PATH=" + scanners, scanners + "/ardour-vst-scanner",
                                         "--force", "/usr/lib/vst/Cambrel.so"});
        EXPECT_EQ(vst.exitCode, 0) << vst.output;
        EXPECT_TRUE(vst.output.contains("Cambrel")) << vst.output;
        const auto vst3 = runPlain(home, {"LD_LIBRARY_PATH=" + scanners, scanners + "/ardour-vst3-scanner",
                                          "--force", "/usr/lib/vst3/Cambrel.vst3"});
        EXPECT_EQ(vst3.exitCode, 0) << vst3.output;
        EXPECT_TRUE(vst3.output.contains("Found Plugin: Cambrel")) << vst3.output;

        const auto script = home.getChildFile("list.lua");
        script.replaceWithText(R"lua(
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session([[)lua" +
                               home.getChildFile("session").getFullPathName() +
                               R"lua(]], "listing", 48000)
assert(s, "no session")
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.name == "Cambrel" then print("LISTED " .. p.type) end
end
close_session()
)lua");
        const auto listed = runPlain(home, {ARDOUR_LUA, script.getFullPathName()}, 180);
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        for (const auto* type : {"LISTED 2", "LISTED 4", "LISTED 7"}) // LV2, Linux VST, VST3
            EXPECT_TRUE(listed.output.contains(type)) << type << "\n" << listed.output;
    }

    // The menu's command, with the options it documents.
    const auto entry = juce::File("/usr/share/applications/cambrel.desktop").loadFileAsString();
    const auto exec = juce::StringArray::fromLines(entry)
                          .joinIntoString("\n")
                          .fromFirstOccurrenceOf("\nExec=", false, false)
                          .upToFirstOccurrenceOf("\n", false, false);
    ASSERT_EQ(exec, "cambrel");
    const auto help = runPlain(home, {"/usr/bin/" + exec, "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_TRUE(help.output.contains("--connect-a")) << help.output;
    const auto manual = runProgram({"sh", "-c", "zcat /usr/share/man/man1/cambrel.1.gz"});
    EXPECT_TRUE(manual.output.contains("connect\\-a")) << manual.output;

    removal.run = nullptr;
    const auto removed = remove();
    ASSERT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_FALSE(isInstalled());
    const auto after = systemFiles();
    for (const auto& file : after)
        EXPECT_EQ(before.count(file), 1u) << "left behind: " << file;
    for (const auto& file : before)
        EXPECT_EQ(after.count(file), 1u) << "gone: " << file;
}
} // namespace

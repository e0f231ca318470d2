// Where the plug-in keeps its programs on Windows: in the user's roaming
// application-data folder as the system names it, so that they follow the
// user between machines of a domain.

#include "CambrelHost.h"

#include <juce_core/juce_core.h>
#include <shlobj.h>
#include <windows.h>

using cambrel::test::loadCambrel;

namespace
{
juce::File systemRoamingFolder()
{
    wchar_t* path = nullptr;
    if (FAILED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)))
        return {};
    const juce::File folder{juce::String(path)};
    ::CoTaskMemFree(path);
    return folder;
}

TEST(RoamingPrograms, TheApplicationDataFolderIsTheSystemsRoamingOne)
{
    const auto roaming = systemRoamingFolder();
    ASSERT_NE(roaming, juce::File());
    EXPECT_EQ(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory), roaming);
    EXPECT_TRUE(roaming.getFullPathName().endsWithIgnoreCase("\\AppData\\Roaming"))
        << roaming.getFullPathName();
}

TEST(RoamingPrograms, AProgramNamedThroughTheHostIsAFileInTheRoamingFolder)
{
    const auto programs = systemRoamingFolder().getChildFile("com.velquist\\Cambrel\\programs");
    (void)programs.deleteRecursively();

    auto effect = loadCambrel();
    ASSERT_TRUE(effect);
    effect->setProgramName("Roaming Mix");
    EXPECT_TRUE(programs.getChildFile("Roaming Mix.xml").existsAsFile());

    auto next = loadCambrel();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->numPrograms(), 2);
    EXPECT_EQ(next->programNameIndexed(1), "Roaming Mix");
    (void)programs.deleteRecursively();
}
} // namespace

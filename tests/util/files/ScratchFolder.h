#pragma once

#include <cstdlib>
#include <filesystem>
#include <juce_core/juce_core.h>
#include <string>
#include <sys/stat.h>

namespace tarvo::test
{
/** A fresh folder in the system's temporary folder, removed with everything
    in it when the object goes. Others may traverse it (mode 0755), so that a
    process that dropped its rights can reach what a test prepares inside. */
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-files-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        ::chmod(pattern.c_str(), 0755);
        root = juce::File(pattern);
    }

    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root.getFullPathName().toStdString(), ignored);
    }

    juce::File operator/(const juce::String& relativePath) const { return root.getChildFile(relativePath); }

    juce::File root;

    JUCE_DECLARE_NON_COPYABLE(ScratchFolder)
};
} // namespace tarvo::test

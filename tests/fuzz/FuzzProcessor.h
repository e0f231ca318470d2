#pragma once

#include "support/BareProcessor.h"

#include <cstdlib>
#include <filesystem>
#include <juce_events/juce_events.h>
#include <string>
#include <unistd.h>

namespace tarvo::fuzz
{
/** Points HOME and XDG_CONFIG_HOME at a fresh folder in the temporary
    folder (TMPDIR; scripts/fuzz gives each run its own), so that the
    programs folder the fuzzers write into is never the real user's, and
    brings up JUCE for the rest of the process. Call first. */
inline void prepareEnvironment()
{
    // Kept until the process ends: the framework's own statics go first at exit.
    static const auto* initialiser = []
    {
        std::string home = (std::filesystem::temp_directory_path() / "tarvo-fuzz-XXXXXX").string();
        if (mkdtemp(home.data()) == nullptr)
            std::abort();
        const auto config = home + "/.config";
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        return new juce::ScopedJuceInitialiser_GUI();
    }();
    (void)initialiser;
}

/** A processor with every kind of parameter the registry makes: a switch, a
    level in decibels, an internal one, and both smoothed kinds. */
class FuzzProcessor : public test::BareProcessor
{
public:
    FuzzProcessor()
    {
        addExternalParameter("ab", "A/B", {}, {}, {0.0f, 1.0f, 1.0f}, 0.0f, {});
        addExternalParameter("level", "Level", {}, "dB", {-100.0f, 6.0f}, 0.0f, {});
        addInternalParameter("mix", "Mix", {}, "%", {0.0f, 100.0f}, 50.0f, {});
        addExternalParameter("glide", "Glide", {}, {}, {0.0f, 1.0f}, 0.5f, {0.05f, SmoothingType::linear});
        addExternalParameter("ease", "Ease", {}, {}, {20.0f, 20000.0f, 0.0f, 0.3f}, 1000.0f,
                             {0.05f, SmoothingType::eased});
    }
};
} // namespace tarvo::fuzz

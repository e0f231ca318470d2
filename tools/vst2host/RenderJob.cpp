/*
 * Carries out one render job. It picks the plug-in, prepares the A and B inputs, loads the effect
 * at the inputs' sample rate, applies the --set values, prints a description and the parameter
 * list, opens the WAV output and then drives OfflineRenderer with two callbacks: fillInputs puts A
 * on inputs 1-2 and B on 3-4 and meters them, and takeOutputs meters each output block and writes
 * it. A --switch becomes one ParameterChange that sets "ab" to 1 at its frame. After the render
 * the file is finished, the effect suspended, interface problems warned about, the loudness report
 * printed and, when an "ab" parameter exists, its switch ramp measured on a second instance. Every
 * failure goes through fail(), and a failed render deletes the partial output.
 */
#include "RenderJob.h"

#include "HostedEffect.h"
#include "LoudnessPlot.h"
#include "OfflineRenderer.h"
#include "ParameterLookup.h"
#include "RenderAlignment.h"
#include "RenderLoudness.h"
#include "RenderReport.h"
#include "RenderSources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <juce_audio_formats/juce_audio_formats.h>
#include <optional>
#include <sys/stat.h>

namespace tarvo::vst2host
{
namespace
{
bool isFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An explicit --plugin is returned even when no file is there, so loading reports the problem;
// otherwise the first regular file among the defaults wins, and empty means none was found.
std::string choosePlugin(const RenderOptions& options, const std::vector<std::string>& defaultPlugins)
{
    if (!options.pluginPath.empty())
        return options.pluginPath;
    for (const auto& candidate : defaultPlugins)
        if (isFile(candidate))
            return candidate;
    return {};
}

void listParameters(HostedEffect& effect, std::ostream& out)
{
    for (int32_t i = 0; i < effect.numParameters(); ++i)
    {
        // Some plug-ins put the unit into the display text already.
        const auto display = effect.parameterDisplay(i);
        const auto label = effect.parameterLabel(i);
        // True when the display already ends with the unit, e.g. "-6.0 dB" with label "dB", so the
        // unit is printed once; an empty label always counts as shown, which avoids a trailing
        // blank.
        const bool unitShown = display.size() >= label.size() &&
                               display.compare(display.size() - label.size(), label.size(), label) == 0;
        out << '#' << i << ' ' << effect.parameterName(i) << " = " << display
            << (unitShown ? "" : " " + label) << '\n';
    }
}

std::string applySettings(HostedEffect& effect, const RenderOptions& options)
{
    // Applied in command-line order, so a later --set of the same parameter wins; the first
    // unknown name or rejected value stops the loop and returns its message.
    for (const auto& [name, value] : options.settings)
    {
        const int32_t index = findParameter(effect, name);
        if (index < 0)
            return "the plug-in has no parameter '" + name + "'";
        if (auto problem = setParameterFromUserText(effect, index, value); !problem.empty())
            return problem;
    }
    return {};
}

/** The output file, written as 32-bit float WAV; removed again when the render fails. */
class OutputFile
{
public:
    std::string open(const std::string& path, double sampleRate, int numChannels)
    {
        // A relative output path is resolved against the current working directory.
        file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
        if (file.isDirectory())
            return "'" + path + "' is a folder";
        // An output stream appends to what is there.
        if (file.exists() && !file.deleteFile())
            return "cannot replace '" + path + "'";
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        if (!stream->openedOk())
            return "cannot write '" + path + "'";
        juce::WavAudioFormat wav;
        writer.reset(
            wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(numChannels), 32, {}, 0));
        if (writer == nullptr)
            return "cannot write a WAV file with " + std::to_string(numChannels) + " channels";
        // Released only once a writer exists; when creating the writer fails, stream still owns
        // the output stream and closes it on return.
        stream.release(); // the writer owns it now
        return {};
    }

    bool write(const float* const* channels, int numChannels, int frames)
    {
        // Only valid after open() returned no problem, since writer stays null otherwise.
        return writer->writeFromFloatArrays(channels, numChannels, frames);
    }

    bool finish()
    {
        writer.reset(); // writes the header's final sizes
        return true;
    }

    void discard()
    {
        // The writer is dropped first so the stream is closed before the file is deleted.
        writer.reset();
        file.deleteFile();
    }

private:
    juce::File file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

std::string fourCharacters(int32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        // Most significant byte first, and a byte outside printable ASCII becomes '?', e.g.
        // 0x41424344 gives "ABCD".
        const auto c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xff);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

void describeEffect(HostedEffect& effect, std::ostream& out)
{
    const auto version = effect.version();
    // The version is printed from its three low bytes, e.g. 0x010203 prints 1.2.3.
    out << "Plug-in: " << effect.effectName() << " by " << effect.vendorString() << " (product "
        << effect.productString() << ", id '" << fourCharacters(effect.uniqueId()) << "', version "
        << ((version >> 16) & 0xff) << '.' << ((version >> 8) & 0xff) << '.' << (version & 0xff) << "), "
        << effect.numInputs() << " in / " << effect.numOutputs() << " out\n";
}

/** What the plug-in plays as the render starts, as far as its parameters
    "ab" and "level" say: B or A, at the level in dB (0 without such a
    parameter or when its display shows no number). */
struct Playing
{
    bool b = false;
    float levelDecibels = 0.0f;
    bool difference = false; // "delta" is on
};

Playing playingNow(HostedEffect& effect)
{
    // Switch parameters count as on from a normalized value of 0.5; the level comes from the
    // display text through strtod, so "-6.0 dB" gives -6 and a display with no leading number
    // leaves 0.
    Playing playing;
    if (const int32_t ab = findParameter(effect, "ab"); ab >= 0)
        playing.b = effect.parameter(ab) >= 0.5f;
    if (const int32_t delta = findParameter(effect, "delta"); delta >= 0)
        playing.difference = effect.parameter(delta) >= 0.5f;
    if (const int32_t level = findParameter(effect, "level"); level >= 0)
    {
        const auto display = effect.parameterDisplay(level);
        char* end = nullptr;
        const double value = std::strtod(display.c_str(), &end);
        if (end != display.c_str() && std::isfinite(value))
            playing.levelDecibels = static_cast<float>(value);
    }
    return playing;
}

/** Measures the switch's ramp on a second instance fed with constants: A = +1,
    B = -1, so the output moves from +g to -g; counts the samples from the
    switch until the output has settled on its final value. -1 when it cannot. */
int64_t measureSwitchRamp(const std::string& pluginPath, const LoadOptions& loadOptions,
                          const RenderOptions& options, int32_t switchIndex)
{
    // A fresh instance, so the state of the effect that made the output is untouched; it needs 4
    // inputs to hear B and 1 output to measure.
    auto loaded = HostedEffect::load(pluginPath, loadOptions);
    if (loaded.effect == nullptr || loaded.effect->numInputs() < 4 || loaded.effect->numOutputs() < 1)
        return -1;
    auto& probe = *loaded.effect;
    // The same --set values as the main render, so the ramp is measured at the same settings; the
    // switch is then forced to A.
    if (!applySettings(probe, options).empty() || !probe.resume())
        return -1;
    probe.setParameter(switchIndex, 0.0f);

    // At 48000 Hz each of the two process calls covers 48000 frames.
    const auto frames = static_cast<int32_t>(loadOptions.sampleRate); // one second each side
    std::vector<float> plus(static_cast<size_t>(frames), 1.0f), minus(static_cast<size_t>(frames), -1.0f);
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    const float* ins[] = {plus.data(), plus.data(), minus.data(), minus.data()};
    float* outs[] = {left.data(), right.data()};

    probe.process(ins, 4, outs, 2, frames); // past any start-up fade
    probe.setParameter(switchIndex, 1.0f);
    probe.process(ins, 4, outs, 2, frames);

    // Walks back from the last sample while samples equal the final value: if left[480] onward
    // equal it and left[479] differs, last stops at 480 and 481 is returned; a block that never
    // changes gives 1.
    const float settled = left.back();
    int64_t last = frames - 1;
    while (last > 0 && left[static_cast<size_t>(last - 1)] == settled)
        --last;
    return last + 1;
}
} // namespace

int runRenderJob(const RenderOptions& options, const std::vector<std::string>& defaultPlugins,
                 std::ostream& out, std::ostream& errors)
{
    // Exit code 1 by default; only the missing plug-in uses the usage code 2.
    auto fail = [&errors](const std::string& message, int code = RenderExit::failed)
    {
        errors << "vst2-render: " << message << '\n';
        return code;
    };

    const std::string pluginPath = choosePlugin(options, defaultPlugins);
    if (pluginPath.empty())
        return fail("no plug-in given and none found; use --plugin PATH", RenderExit::usage);

    RenderInputs inputs;
    // Listing parameters needs no audio, so the inputs are left unprepared and the sample rate
    // comes from the options.
    if (!options.listParameters)
        if (auto problem = prepareRenderInputs(options, inputs); !problem.empty())
            return fail(problem);

    LoadOptions loadOptions;
    loadOptions.sampleRate = options.listParameters ? options.sampleRate : inputs.sampleRate;
    loadOptions.blockSize = options.blockSize;
    auto loaded = HostedEffect::load(pluginPath, loadOptions);
    if (loaded.effect == nullptr)
        return fail(loaded.error);
    HostedEffect& effect = *loaded.effect;

    if (options.listParameters)
    {
        listParameters(effect, out);
        return RenderExit::success;
    }

    if (effect.numOutputs() < 1)
        return fail("the plug-in has no outputs");
    // Only a warning: the render goes on, and B is never read into the plug-in.
    if (effect.numInputs() < 4)
        errors << "vst2-render: warning: the plug-in has " << effect.numInputs()
               << " inputs, so B is not heard\n";

    // Settings go in before the description so the printed parameter list shows their effect.
    if (auto problem = applySettings(effect, options); !problem.empty())
        return fail(problem);

    describeEffect(effect, out);
    out << "Parameters:\n";
    listParameters(effect, out);

    std::vector<ParameterChange> changes;
    std::optional<int64_t> switchFrame;
    if (options.switchSeconds)
    {
        const int32_t ab = findParameter(effect, "ab");
        if (ab < 0)
            return fail("the plug-in has no parameter 'ab' to switch");
        // Rounded to the nearest frame, e.g. 1.5 s at 48000 Hz gives frame 72000; checked here
        // against the actual render length, since --seconds may be absent at parse time.
        const int64_t frame = std::llround(*options.switchSeconds * inputs.sampleRate);
        if (frame >= inputs.frames)
            return fail("--switch lies after the end of the render");
        changes.push_back({frame, ab, 1.0f});
        switchFrame = frame;
    }

    // Checked before the output is opened, so a bad plot path fails before anything is written.
    if (!options.plotPath.empty())
        if (auto problem = renderloudness::plotPathProblem(options.plotPath); !problem.empty())
            return fail(problem);

    OutputFile output;
    if (auto problem = output.open(options.outputPath, inputs.sampleRate, effect.numOutputs());
        !problem.empty())
        return fail(problem);

    renderloudness::RenderLoudness loudness(inputs.sampleRate);
    renderloudness::RenderAlignment alignment(inputs.sampleRate);
    // Read once after the settings; the change at the switch frame is accounted for in
    // takeOutputs.
    const auto playing = playingNow(effect);
    // Stands in for missing A channels when the plug-in has fewer than two inputs, so A is still
    // read and measured.
    std::vector<float> scratch(static_cast<size_t>(effect.blockSize()));
    auto fillInputs = [&](float* const* channels, int32_t numChannels, int64_t start, int32_t frames)
    {
        // Inputs 1-2 carry A and 3-4 carry B; any others stay silent.
        float* a[] = {numChannels > 0 ? channels[0] : scratch.data(),
                      numChannels > 1 ? channels[1] : scratch.data()};
        inputs.a->read(a[0], a[1], start, frames);
        if (numChannels >= 4)
            inputs.b->read(channels[2], channels[3], start, frames);
        for (int32_t c = 4; c < numChannels; ++c)
            std::fill(channels[c], channels[c] + frames, 0.0f);
        // The B slots are null when the plug-in has fewer than four inputs.
        const float* measured[] = {a[0], a[1], numChannels >= 4 ? channels[2] : nullptr,
                                   numChannels >= 4 ? channels[3] : nullptr};
        loudness.addInputs(measured, 4, frames);
        alignment.addInputs(measured, frames);
    };
    // Long renders say how far they are, on the error stream so the report stays clean.
    const bool showProgress = inputs.frames > static_cast<int64_t>(10 * inputs.sampleRate);
    int64_t written = 0;
    int lastPercent = -1;
    auto takeOutputs = [&](const float* const* channels, int32_t numChannels, int32_t frames)
    {
        // Blocks are cut at the switch, so a block plays one source throughout.
        const bool playsB = playing.b || (switchFrame && written >= *switchFrame);
        loudness.addOutput(channels, numChannels, frames, playsB, playing.levelDecibels);
        alignment.addOutput(channels, numChannels, frames, playing.levelDecibels);
        written += frames;
        if (showProgress)
        {
            // A line is printed each time the tens digit changes; since -1 / 10 is 0 in C++, a
            // first block at 3% prints nothing and the first line is at 10%.
            const auto percent = static_cast<int>(written * 100 / inputs.frames);
            if (percent / 10 != lastPercent / 10)
                errors << "vst2-render: " << percent << "%\n";
            lastPercent = percent;
        }
        // The write's success goes back to the renderer as this callback's result.
        return output.write(channels, numChannels, frames);
    };

    OfflineRenderer renderer(effect);
    if (auto problem = renderer.render(inputs.frames, changes, fillInputs, takeOutputs); !problem.empty())
    {
        // Removes the partly written file so no truncated WAV is left behind.
        output.discard();
        return fail(problem);
    }
    output.finish();
    effect.suspend();

    // Warnings only; they do not change the exit code.
    for (const auto& problem : effect.contractProblems())
        errors << "vst2-render: warning: the plug-in broke the interface: " << problem << '\n';

    out << "Rendered " << static_cast<double>(inputs.frames) / inputs.sampleRate << " s at "
        << inputs.sampleRate << " Hz through " << pluginPath << " into " << options.outputPath << '\n';
    if (auto problem = renderloudness::reportRender(out, loudness, alignment, playing.difference,
                                                    options.outputPath, options.plotPath);
        !problem.empty())
        return fail(problem);

    // Measured whenever an "ab" parameter exists, with or without --switch, and printed only for a
    // positive ramp, e.g. 480 samples at 48000 Hz as 10 ms.
    if (const int32_t ab = findParameter(effect, "ab"); ab >= 0)
    {
        const auto ramp = measureSwitchRamp(pluginPath, loadOptions, options, ab);
        if (ramp > 0)
            out << "Measured A/B ramp: " << ramp << " samples ("
                << 1000.0 * static_cast<double>(ramp) / inputs.sampleRate << " ms)\n";
    }
    return RenderExit::success;
}
} // namespace tarvo::vst2host

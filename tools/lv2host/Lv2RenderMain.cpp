// lv2-render: renders signals A and B through an LV2 plug-in into a WAV file,
// as vst2-render does through a VST 2 plug-in, with the same options.

#include "LoudnessPlot.h"
#include "Lv2Plugin.h"
#include "RenderAlignment.h"
#include "RenderLoudness.h"
#include "RenderOptions.h"
#include "RenderReport.h"
#include "RenderSources.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using tarvo::lv2host::Lv2Plugin;
using tarvo::vst2host::RenderOptions;
using tarvo::vst2host::StereoSource;

// The plug-in rendered when --plugin names none; the usage text shows it as the default.
constexpr const char* cambrelUri = CAMBREL_LV2_URI;
// A failed render exits with 1, a bad command line with 2, and main prints the usage only for the
// latter.
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

std::string usage()
{
    return std::string("Usage: lv2-render [--plugin URI] [--a A.wav --b B.wav] [--seconds S]\n"
                       "                  [--set NAME=VALUE]... [--switch T] [--plot PLOT.png]\n"
                       "                  --output OUT.wav\n"
                       "       lv2-render [--plugin URI] --list-parameters\n"
                       "\n"
                       "Renders signal A (inputs 1-2) and signal B (inputs 3-4) through an LV2 plug-in\n"
                       "found on LV2_PATH into a 32-bit float WAV file with the plug-in's outputs,\n"
                       "and reports the integrated loudness and true peak of A, B and the output.\n"
                       "Parameters are sent as patch:Set messages, as hosts do.\n"
                       "\n"
                       "  --plugin URI       the plug-in's URI (") +
           cambrelUri +
           ")\n"
           "  --a FILE, --b FILE audio files for A and B (mono files feed both channels);\n"
           "                     without them A is a 440 Hz and B a 660 Hz tone\n"
           "  --seconds S        length of the render; by default the longer input, or 4 s\n"
           "  --set NAME=VALUE   sets a parameter before the render, NAME its id or label,\n"
           "                     VALUE a number in its own units (level=-6, ab=1, match=1)\n"
           "  --switch T         sets the parameter \"ab\" to 1 (B) at T seconds\n"
           "  --plot FILE.png    draws the short-term loudness of A, B and the output\n"
           "                     over the render's time into a PNG picture\n"
           "  --sample-rate R    sample rate of the generated signals (48000)\n"
           "  --block-size N     largest block handed to the plug-in (512)\n"
           "  --list-parameters  prints the plug-in's parameters and exits\n";
}

// Prints the message on stderr with the tool's prefix and returns code, so a caller can end with
// return fail(...).
int fail(const std::string& message, int code = exitFailed)
{
    std::cerr << "lv2-render: " << message << '\n';
    return code;
}

// Sends every --set value in command-line order and returns the first problem as text, or an empty
// string when all were sent. setParameter only queues a message, so none reaches the plug-in
// before the first process call.
std::string applySettings(Lv2Plugin& plugin, const RenderOptions& options)
{
    for (const auto& [name, text] : options.settings)
    {
        const auto index = plugin.findParameter(name);
        if (index < 0)
            return "the plug-in has no parameter '" + name + "'";
        char* end = nullptr;
        const auto value = std::strtof(text.c_str(), &end);
        // The whole text must be a finite number: "-6" passes, "-6dB" stops at 'd' and leaves end
        // on a non-null character, "x" leaves end at the start, and "nan" parses but fails
        // isfinite.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
            return "'" + text + "' is not a number for " + name;
        if (!plugin.setParameter(index, value))
            return "the value for " + name + " cannot be sent";
    }
    return {};
}

/** A parameter's value as the render starts: the last --set of it, else its default; fallback without one. */
float startingValue(const Lv2Plugin& plugin, const RenderOptions& options, const char* name, float fallback)
{
    // Mirrors what applySettings sent, so the last --set of a parameter wins: --set ab=0 --set
    // ab=1 gives 1. Each name is looked up again, so an id and a label that name the same
    // parameter both count.
    const auto index = plugin.findParameter(name);
    if (index < 0)
        return fallback;
    float value = plugin.parameters()[static_cast<size_t>(index)].defaultValue;
    for (const auto& [setName, text] : options.settings)
        if (plugin.findParameter(setName) == index)
            value = std::strtof(text.c_str(), nullptr); // checked when it was applied
    return value;
}

void listParameters(const Lv2Plugin& plugin, std::ostream& out)
{
    // One line per parameter: id, quoted label, range, the unit when there is one, and the
    // default.
    for (const auto& parameter : plugin.parameters())
        out << parameter.id << " \"" << parameter.label << "\" " << parameter.minimum << " to "
            << parameter.maximum << (parameter.unit.empty() ? "" : " " + parameter.unit) << ", default "
            << parameter.defaultValue << '\n';
}

int render(const RenderOptions& options)
{
    // The option shared with the VST 2 tool stores --plugin in pluginPath; here it holds a URI.
    const std::string uri = options.pluginPath.empty() ? cambrelUri : options.pluginPath;
    tarvo::vst2host::RenderInputs inputs;
    // Listing parameters needs no signals, so inputs are prepared only for a render, and a listing
    // takes its sample rate from --sample-rate instead.
    if (!options.listParameters)
        if (auto problem = tarvo::vst2host::prepareRenderInputs(options, inputs); !problem.empty())
            return fail(problem);

    const double sampleRate = options.listParameters ? options.sampleRate : inputs.sampleRate;
    auto loaded = Lv2Plugin::load(uri, sampleRate, static_cast<uint32_t>(options.blockSize));
    if (loaded.plugin == nullptr)
        return fail(loaded.error);
    auto& plugin = *loaded.plugin;
    if (options.listParameters)
    {
        listParameters(plugin, std::cout);
        return 0;
    }

    // The WAV file gets one channel per audio output; A and B together need four audio inputs.
    const auto numIns = plugin.audioInputs().size();
    const auto numOuts = plugin.audioOutputs().size();
    if (numOuts == 0)
        return fail("the plug-in has no audio outputs");
    // Fewer inputs is only a warning, since A still feeds the first one or two.
    if (numIns < 4)
        std::cerr << "lv2-render: warning: the plug-in has " << numIns
                  << " audio inputs, so B is not heard\n";

    if (auto problem = applySettings(plugin, options); !problem.empty())
        return fail(problem);

    std::optional<int64_t> switchFrame;
    const int ab = plugin.findParameter("ab");
    if (options.switchSeconds)
    {
        if (ab < 0)
            return fail("the plug-in has no parameter 'ab' to switch");
        // Rounded to the nearest frame: 1.5 s at 48000 Hz is frame 72000. A frame at or past the
        // end could never start a block, so the switch would be lost.
        switchFrame = std::llround(*options.switchSeconds * inputs.sampleRate);
        if (*switchFrame >= inputs.frames)
            return fail("--switch lies after the end of the render");
    }

    // Checked before anything is rendered, so a bad plot path costs no render.
    if (!options.plotPath.empty())
        if (auto problem = tarvo::renderloudness::plotPathProblem(options.plotPath); !problem.empty())
            return fail(problem);

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(options.outputPath));
    // An existing file is deleted first because FileOutputStream appends to a file that exists; a
    // directory cannot be replaced at all.
    if (file.isDirectory() || (file.exists() && !file.deleteFile()))
        return fail("cannot replace '" + options.outputPath + "'");
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return fail("cannot write '" + options.outputPath + "'");
    // 32 bits per sample gives the float WAV samples the usage promises. Until the release below,
    // the stream is still owned here and closed by its unique_ptr on failure.
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        stream.get(), inputs.sampleRate, static_cast<unsigned int>(numOuts), 32, {}, 0));
    if (writer == nullptr)
        return fail("cannot write a WAV file with " + std::to_string(numOuts) + " channels");
    stream.release(); // the writer owns it now

    // All buffers are sized once for the largest block and every call passes at most that many
    // frames, so the loop allocates nothing.
    const auto block = static_cast<int64_t>(plugin.maxBlockSize());
    std::vector<std::vector<float>> ins(numIns, std::vector<float>(static_cast<size_t>(block)));
    std::vector<std::vector<float>> outs(numOuts, std::vector<float>(static_cast<size_t>(block)));
    // Takes A's channels that have no input to go to, so A is still read and measured when the
    // plug-in has fewer than two inputs.
    std::vector<float> unused(static_cast<size_t>(block));
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
    for (auto& channel : ins)
        inPointers.push_back(channel.data());
    for (auto& channel : outs)
        outPointers.push_back(channel.data());

    tarvo::renderloudness::RenderLoudness loudness(inputs.sampleRate);
    tarvo::renderloudness::RenderAlignment alignment(inputs.sampleRate);
    // The values these parameters hold as the render starts are passed on to the meters and the
    // report; a switch later in the render is handled by switchFrame instead.
    const bool difference = startingValue(plugin, options, "delta", 0.0f) >= 0.5f;
    const bool startsWithB = startingValue(plugin, options, "ab", 0.0f) >= 0.5f;
    const float levelDecibels = startingValue(plugin, options, "level", 0.0f);

    // Activated just before the first block and deactivated after the last, as the plug-in's run
    // calls require.
    plugin.activate();
    // A render, not a live stream: hosts say so while they export.
    plugin.setFreeWheeling(true);
    for (int64_t position = 0; position < inputs.frames;)
    {
        // Queued before the block that starts at switchFrame, so the change reaches the plug-in
        // with exactly that block's process call.
        if (switchFrame && *switchFrame == position)
            plugin.setParameter(ab, 1.0f);
        // A change lands on its frame: the block is cut there, as hosts do for automation.
        auto end = std::min(position + block, inputs.frames);
        // With 512-frame blocks and a switch at frame 1000, the blocks are 0–512, 512–1000, then
        // 1000–1512, so one block begins on the switch frame.
        if (switchFrame && *switchFrame > position)
            end = std::min(end, *switchFrame);
        // Fits an int32 because a block is never longer than maxBlockSize.
        const auto frames = static_cast<int32_t>(end - position);

        // Inputs 1-2 carry A and 3-4 carry B; any others stay silent.
        float* aLeft = numIns > 0 ? ins[0].data() : unused.data();
        float* aRight = numIns > 1 ? ins[1].data() : unused.data();
        inputs.a->read(aLeft, aRight, position, frames);
        if (numIns >= 4)
            inputs.b->read(ins[2].data(), ins[3].data(), position, frames);
        for (size_t c = 4; c < numIns; ++c)
            std::fill(ins[c].begin(), ins[c].end(), 0.0f);

        // The meters always get four channels; B's two are null when the plug-in cannot hear B.
        const float* measured[] = {aLeft, aRight, numIns >= 4 ? ins[2].data() : nullptr,
                                   numIns >= 4 ? ins[3].data() : nullptr};
        loudness.addInputs(measured, 4, frames);
        alignment.addInputs(measured, frames);
        plugin.process(inPointers.data(), outPointers.data(), static_cast<uint32_t>(frames));
        // The output counts as B from the switch block on, or from the start when ab started at 1
        // or more.
        loudness.addOutput(outPointers.data(), static_cast<int>(numOuts), frames,
                           startsWithB || (switchFrame && position >= *switchFrame), levelDecibels);
        alignment.addOutput(outPointers.data(), static_cast<int>(numOuts), frames, levelDecibels);
        // A failed write removes the partial file; resetting the writer first closes its stream
        // before the delete.
        if (!writer->writeFromFloatArrays(outPointers.data(), static_cast<int>(numOuts), frames))
        {
            writer.reset();
            file.deleteFile();
            return fail("the output could not be written");
        }
        position = end;
    }
    plugin.deactivate();
    writer.reset(); // writes the header's final sizes

    std::cout << "Rendered " << static_cast<double>(inputs.frames) / inputs.sampleRate << " s at "
              << inputs.sampleRate << " Hz through <" << uri << "> (" << plugin.name() << ") into "
              << options.outputPath << '\n';
    // A problem the report names still fails the run, though the WAV file has already been
    // written.
    if (auto problem = tarvo::renderloudness::reportRender(std::cout, loudness, alignment, difference,
                                                           options.outputPath, options.plotPath);
        !problem.empty())
        return fail(problem);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // argv[0] is left out, so the parser sees only the options.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = tarvo::vst2host::parseRenderCommandLine(arguments);
    // Help is checked before any parse error and prints the usage on stdout with exit 0; an error
    // prints it on stderr with exit 2.
    if (parsed.options.showHelp)
    {
        std::cout << usage();
        return 0;
    }
    if (!parsed.error.empty())
    {
        std::cerr << "lv2-render: " << parsed.error << "\n\n" << usage();
        return exitUsage;
    }
    return render(parsed.options);
}

// clap-render: renders signals A and B through a CLAP plug-in into a WAV
// file, as vst2-render does through a VST 2 plug-in, with the same options.
// Parameter values reach the plug-in as events at their sample offset.

#include "HostedPlugin.h"
#include "LoudnessPlot.h"
#include "RenderAlignment.h"
#include "RenderLoudness.h"
#include "RenderOptions.h"
#include "RenderReport.h"
#include "RenderSources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>
#include <sys/stat.h>

namespace
{
using tarvo::claphost::HostedPlugin;
using tarvo::claphost::ParamChange;
using tarvo::vst2host::RenderOptions;

// Exit code 1 is a failed render; 2 is a bad command line or no plug-in found.
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
// Handled by this tool alone: main takes it out of the arguments before the shared parser sees the
// rest.
constexpr const char* fourChannelsOption = "--four-channels";

std::string usage()
{
    return "Usage: clap-render [--plugin PATH] [--a A.wav --b B.wav] [--seconds S]\n"
           "                   [--set NAME=VALUE]... [--switch T] [--plot PLOT.png]\n"
           "                   [--four-channels] --output OUT.wav\n"
           "       clap-render [--plugin PATH] --list-parameters\n"
           "\n"
           "Renders signal A and signal B through a CLAP plug-in into a 32-bit float WAV\n"
           "file with the plug-in's outputs, and reports the integrated loudness and true\n"
           "peak of A, B and the output. A goes to the main input and B to the second\n"
           "input port (the side-chain); with --four-channels the plug-in's four-channel\n"
           "port configuration takes A on channels 1-2 and B on 3-4 of its main input.\n"
           "\n"
           "  --plugin PATH      the .clap file (the one built with this tool, else the\n"
           "                     first folder of CLAP_PATH, else ~/.clap)\n"
           "  --a FILE, --b FILE audio files for A and B (mono files feed both channels);\n"
           "                     without them A is a 440 Hz and B a 660 Hz tone\n"
           "  --seconds S        length of the render; by default the longer input, or 4 s\n"
           "  --set NAME=VALUE   sets a parameter before the render, NAME its name\n"
           "                     (ab, level, match, align, delta), VALUE as the plug-in\n"
           "                     shows it (level=-6, ab=B or ab=1, match=On)\n"
           "  --switch T         sets the parameter \"ab\" to B at T seconds\n"
           "  --plot FILE.png    draws the short-term loudness of A, B and the output\n"
           "  --sample-rate R    sample rate of the generated signals (48000)\n"
           "  --block-size N     largest block handed to the plug-in (512)\n"
           "  --list-parameters  prints the plug-in's parameters and exits\n";
}

// Prints the message with the tool's prefix to standard error and hands back the code, so callers
// can write return fail(...).
int fail(const std::string& message, int code = exitFailed)
{
    std::cerr << "clap-render: " << message << '\n';
    return code;
}

// True only for an existing regular file; stat follows links, and folders or devices do not count.
bool isFile(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An explicit --plugin path is returned unchecked. Otherwise the first candidate that is a regular
// file wins, in this order: built-in path, first CLAP_PATH folder, ~/.clap. An empty result means
// none was found.
std::string choosePlugin(const RenderOptions& options)
{
    if (!options.pluginPath.empty())
        return options.pluginPath;
    std::vector<std::string> candidates;
#ifdef CLAP_RENDER_BUILT_PLUGIN
    candidates.emplace_back(CLAP_RENDER_BUILT_PLUGIN);
#endif
    if (const char* clapPath = std::getenv("CLAP_PATH"); clapPath != nullptr && *clapPath != '\0')
    {
        // Only the text before the first ':' counts: "/opt/clap:/usr/lib/clap" gives
        // "/opt/clap/Cambrel.clap".
        const std::string first = std::string(clapPath).substr(0, std::string(clapPath).find(':'));
        if (!first.empty())
            candidates.push_back(first + "/Cambrel.clap");
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        candidates.push_back(std::string(home) + "/.clap/Cambrel.clap");
    for (const auto& candidate : candidates)
        if (isFile(candidate))
            return candidate;
    return {};
}

// Prints one line per parameter as "#id name = text". A value the plug-in will not report falls
// back to the default, and text it will not give prints as "?".
void listParameters(const HostedPlugin& plugin, std::ostream& out)
{
    for (uint32_t i = 0; i < plugin.paramCount(); ++i)
        if (const auto info = plugin.paramInfo(i))
        {
            const auto value = plugin.paramValue(info->id).value_or(info->defaultValue);
            out << '#' << info->id << ' ' << info->name << " = "
                << plugin.valueToText(info->id, value).value_or("?") << '\n';
        }
}

// Resolves every setting before sending any, and returns at the first problem, so a bad setting
// leaves the plug-in untouched. The good ones reach it together in one flush, all at time 0. An
// empty string means success.
std::string applySettings(HostedPlugin& plugin, const RenderOptions& options)
{
    std::vector<ParamChange> changes;
    for (const auto& [name, text] : options.settings)
    {
        const auto id = plugin.findParam(name);
        if (!id)
            return "the plug-in has no parameter '" + name + "'";
        const auto value = plugin.textToValue(*id, text);
        if (!value)
            return "'" + text + "' is not a value that " + name + " shows";
        changes.push_back({0, *id, *value});
    }
    plugin.flush(changes);
    return {};
}

// A missing parameter or unreadable value reads as 0.0, which the callers below treat as off.
double valueOf(const HostedPlugin& plugin, const char* name)
{
    const auto id = plugin.findParam(name);
    return id ? plugin.paramValue(*id).value_or(0.0) : 0.0;
}

// Takes the level from the plug-in's own text for its value, so "-6.0 dB" gives -6. Text that does
// not start with a number, or an infinite value, gives 0.
float levelDecibels(const HostedPlugin& plugin)
{
    const auto id = plugin.findParam("level");
    if (!id)
        return 0.0f;
    const auto text = plugin.valueToText(*id, plugin.paramValue(*id).value_or(0.0)).value_or("");
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

int render(const RenderOptions& options, bool fourChannels)
{
    const auto path = choosePlugin(options);
    if (path.empty())
        return fail("no plug-in given and none found; use --plugin PATH", exitUsage);

    // Inputs are prepared only for a render; listing parameters needs just the plug-in.
    tarvo::vst2host::RenderInputs inputs;
    if (!options.listParameters)
        if (auto problem = tarvo::vst2host::prepareRenderInputs(options, inputs); !problem.empty())
            return fail(problem);

    auto loaded = HostedPlugin::load(path);
    if (loaded.plugin == nullptr)
        return fail(loaded.error);
    auto& plugin = *loaded.plugin;
    if (options.listParameters)
    {
        listParameters(plugin, std::cout);
        return 0;
    }
    // Tries each configuration with one input port whose main input has four channels. selected
    // ends as the result of the last such attempt, and no match fails the render.
    if (fourChannels)
    {
        bool selected = false;
        for (const auto& config : plugin.portConfigs())
            if (config.hasMainInput && config.mainInputChannelCount == 4 && config.inputPortCount == 1)
                selected = plugin.selectPortConfig(config.id);
        if (!selected)
            return fail("the plug-in offers no configuration with one four-channel input");
    }
    // Settings go in after the port choice and before activation, so they hold from the first
    // rendered frame.
    if (auto problem = applySettings(plugin, options); !problem.empty())
        return fail(problem);

    const auto& d = plugin.descriptor();
    std::cout << "Plug-in: " << d.name << " by " << d.vendor << " (id " << d.id << ", version " << d.version
              << ", features";
    for (const auto& feature : plugin.features())
        std::cout << ' ' << feature;
    std::cout << ")\nPorts:";
    for (const auto& port : plugin.ports(true))
        std::cout << " in \"" << port.name << "\" " << port.channelCount << " ch"
                  << ((port.flags & tarvo::clap::AudioPortFlags::isMain) != 0 ? " (main)" : "") << ';';
    for (const auto& port : plugin.ports(false))
        std::cout << " out \"" << port.name << "\" " << port.channelCount << " ch;";
    std::cout << "\nParameters:\n";
    listParameters(plugin, std::cout);

    std::optional<int64_t> switchFrame;
    std::optional<tarvo::clap::Id> ab;
    if (options.switchSeconds)
    {
        ab = plugin.findParam("ab");
        if (!ab)
            return fail("the plug-in has no parameter 'ab' to switch");
        // Seconds become a frame index by rounding: 1.5 s at 48000 Hz gives frame 72000. That
        // frame must lie before the end of the render.
        switchFrame = std::llround(*options.switchSeconds * inputs.sampleRate);
        if (*switchFrame >= inputs.frames)
            return fail("--switch lies after the end of the render");
    }
    if (!options.plotPath.empty())
        if (auto problem = tarvo::renderloudness::plotPathProblem(options.plotPath); !problem.empty())
            return fail(problem);

    // Clamped to 1 .. 2^20 frames, the range activate accepts.
    const auto block = static_cast<uint32_t>(std::clamp(options.blockSize, 1, 1 << 20));
    plugin.setOfflineRendering(true); // a render, not a live stream
    if (!plugin.activate(inputs.sampleRate, block))
        return fail("the plug-in refused to activate");
    const auto numIns = plugin.inputChannelCount();
    const auto numOuts = plugin.outputChannelCount();
    if (numOuts == 0)
        return fail("the plug-in has no audio outputs");
    // Channels 3-4 carry B, so with fewer than four input channels the render runs without B; this
    // only warns.
    if (numIns < 4)
        std::cerr << "clap-render: warning: the plug-in has " << numIns
                  << " input channels, so B is not heard\n";

    auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(options.outputPath));
    // An existing file is deleted first; a folder at that path, or a file that will not delete,
    // stops the render.
    if (file.isDirectory() || (file.exists() && !file.deleteFile()))
        return fail("cannot replace '" + options.outputPath + "'");
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return fail("cannot write '" + options.outputPath + "'");
    // A 32-bit float WAV with one channel per plug-in output channel.
    std::unique_ptr<juce::AudioFormatWriter> writer(juce::WavAudioFormat().createWriterFor(
        stream.get(), inputs.sampleRate, static_cast<unsigned int>(numOuts), 32, {}, 0));
    if (writer == nullptr)
        return fail("cannot write a WAV file with " + std::to_string(numOuts) + " channels");
    stream.release(); // the writer owns it now

    // Fixed buffers of one block per channel; the pointer tables built from them stay valid
    // because these vectors are never resized.
    std::vector<std::vector<float>> ins(numIns, std::vector<float>(block));
    std::vector<std::vector<float>> outs(numOuts, std::vector<float>(block));
    // unused takes A's channels that the plug-in lacks, so A is still read and measured.
    std::vector<float> unused(block);
    std::vector<const float*> inPointers;
    std::vector<float*> outPointers;
    for (auto& channel : ins)
        inPointers.push_back(channel.data());
    for (auto& channel : outs)
        outPointers.push_back(channel.data());

    tarvo::renderloudness::RenderLoudness loudness(inputs.sampleRate);
    tarvo::renderloudness::RenderAlignment alignment(inputs.sampleRate);
    // These are read once, after the settings; the switch changes only the per-piece source chosen
    // below.
    const bool difference = valueOf(plugin, "delta") >= 0.5;
    const bool startsWithB = valueOf(plugin, "ab") >= 0.5;
    const float level = levelDecibels(plugin);

    for (int64_t position = 0; position < inputs.frames;)
    {
        const auto frames = static_cast<uint32_t>(std::min<int64_t>(block, inputs.frames - position));
        // Channels 1-2 carry A and 3-4 carry B, over the ports in order; any others stay silent.
        float* aLeft = numIns > 0 ? ins[0].data() : unused.data();
        float* aRight = numIns > 1 ? ins[1].data() : unused.data();
        inputs.a->read(aLeft, aRight, position, static_cast<int32_t>(frames));
        if (numIns >= 4)
            inputs.b->read(ins[2].data(), ins[3].data(), position, static_cast<int32_t>(frames));
        for (size_t c = 4; c < numIns; ++c)
            std::fill(ins[c].begin(), ins[c].end(), 0.0f);
        // B's entries are null when the plug-in has no channels 3-4, and the loudness still takes
        // four slots.
        const float* measured[] = {aLeft, aRight, numIns >= 4 ? ins[2].data() : nullptr,
                                   numIns >= 4 ? ins[3].data() : nullptr};
        loudness.addInputs(measured, 4, static_cast<int>(frames));
        alignment.addInputs(measured, static_cast<int>(frames));

        // The switch lands on its frame as an event in the block that holds it.
        ParamChange change;
        size_t numChanges = 0;
        // Only the block holding the switch frame carries the event, at its offset. With 512-frame
        // blocks and a switch at 1300, the block at 1024 gets it at offset 276, setting ab to 1,
        // which is B.
        if (switchFrame && *switchFrame >= position && *switchFrame < position + frames)
        {
            change = {static_cast<uint32_t>(*switchFrame - position), *ab, 1.0};
            numChanges = 1;
        }
        // On a processing error the half-written file is closed and deleted, so no partial output
        // remains.
        if (plugin.process(inPointers.data(), outPointers.data(), frames, &change, numChanges) ==
            tarvo::clap::ProcessResult::error)
        {
            writer.reset();
            file.deleteFile();
            return fail("the plug-in failed to process");
        }
        // Measured in pieces cut at the switch, so a piece plays one source throughout.
        for (uint32_t done = 0; done < frames;)
        {
            uint32_t end = frames;
            // In that example the first piece is frames 0-275 and the second 276-511. A switch on
            // a block's first frame cuts nothing, since the whole block already plays B.
            if (switchFrame && *switchFrame > position + done && *switchFrame < position + frames)
                end = static_cast<uint32_t>(*switchFrame - position);
            const float* piece[64];
            for (size_t c = 0; c < numOuts && c < 64; ++c)
                piece[c] = outs[c].data() + done;
            // A piece counts as B if the render started on B or the piece begins at or after the
            // switch.
            const bool playsB = startsWithB || (switchFrame && position + done >= *switchFrame);
            loudness.addOutput(piece, static_cast<int>(numOuts), static_cast<int>(end - done), playsB, level);
            alignment.addOutput(piece, static_cast<int>(numOuts), static_cast<int>(end - done), level);
            done = end;
        }
        if (!writer->writeFromFloatArrays(outPointers.data(), static_cast<int>(numOuts),
                                          static_cast<int>(frames)))
        {
            writer.reset();
            file.deleteFile();
            return fail("the output could not be written");
        }
        position += frames;
    }
    // Deactivation comes only after every frame has been processed and written.
    plugin.deactivate();
    writer.reset(); // writes the header's final sizes

    std::cout << "Rendered " << static_cast<double>(inputs.frames) / inputs.sampleRate << " s at "
              << inputs.sampleRate << " Hz through " << path << " into " << options.outputPath << '\n';
    // reportRender prints the loudness and alignment results and draws any plot. A non-empty
    // return fails the run even though the WAV is already complete.
    if (auto problem = tarvo::renderloudness::reportRender(std::cout, loudness, alignment, difference,
                                                           options.outputPath, options.plotPath);
        !problem.empty())
        return fail(problem);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Only the first --four-channels is removed.
    const auto four = std::find(arguments.begin(), arguments.end(), fourChannelsOption);
    const bool fourChannels = four != arguments.end();
    if (fourChannels)
        arguments.erase(four);
    const auto parsed = tarvo::vst2host::parseRenderCommandLine(arguments);
    // Help is looked at before the parse error.
    if (parsed.options.showHelp)
    {
        std::cout << usage();
        return 0;
    }
    if (!parsed.error.empty())
    {
        std::cerr << "clap-render: " << parsed.error << "\n\n" << usage();
        return exitUsage;
    }
    return render(parsed.options, fourChannels);
}

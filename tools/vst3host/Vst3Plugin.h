#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::vst3host
{
/** A parameter as the plug-in's edit controller describes it. */
struct ParameterInfo
{
    uint32_t id = 0;
    std::string title;
    std::string units;
    int32_t stepCount = 0; // 0 continuous, 1 a switch, n discrete steps
    double defaultNormalised = 0.0;
};

/** A VST3 plug-in from a Linux bundle (<name>.vst3/Contents/<arch>-linux/
    <name>.so), set up as a host does it: the module's entry, the factory's
    audio module and its edit controller, connected to each other, stereo
    buses, then processing. Parameters are written as normalised values in
    the next block's parameter changes. Plain C++ on the VST3 interface
    headers, so no plug-in framework stands between host and plug-in.

    Threads: process and setParameter belong to one audio thread;
    everything else to one other thread while process is not running. */
class Vst3Plugin
{
public:
    struct Loaded
    {
        std::unique_ptr<Vst3Plugin> plugin; // null on failure
        std::string error;
    };
    /** Loads the bundle's audio module for stereo input buses (the first
        the main one, the others side-chains) and one stereo output bus. */
    static Loaded load(const std::string& bundle, double sampleRate, int32_t maxBlockSize);

    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    const std::string& name() const noexcept;
    const std::vector<ParameterInfo>& parameters() const noexcept;
    /** Stereo input buses; every input bus is stereo. */
    int numInputBuses() const noexcept;
    int32_t maxBlockSize() const noexcept;

    /** The index in parameters() of the one with this title; -1 when none. */
    int findParameter(const std::string& title) const;
    /** The text the plug-in shows for a normalised value of a parameter; empty when it has none. */
    std::string displayText(int index, double normalised) const;
    /** The normalised value the plug-in reads from a text typed for a
        parameter (ASCII, as tests type it); nothing when it does not read it. */
    std::optional<double> valueForText(int index, const std::string& text) const;

    /** The audio module's state (IComponent::getState); nothing when it refuses. */
    std::optional<std::vector<uint8_t>> saveState();
    /** Hands a state to the audio module and then to the edit controller, as
        hosts do when they open a project; false when the module refuses it. */
    bool restoreState(const std::vector<uint8_t>& state);

    /** Starts processing (setActive, setProcessing); false when the plug-in refuses. */
    bool activate();
    void deactivate();

    /** Queues a normalised value for the start of the next block. Allocates
        nothing; false when the index is wrong or the queue is full. */
    bool setParameter(int index, double normalised) noexcept;

    /** Runs one block of at most maxBlockSize frames: two pointers per input
        bus (left, right) and two for the output. False when the plug-in
        reports a failure. Allocates nothing on the host's side. */
    bool process(const float* const* inputs, float* const* outputs, int32_t frames) noexcept;

private:
    struct Module;
    explicit Vst3Plugin(std::unique_ptr<Module> module);
    std::unique_ptr<Module> impl;
};
} // namespace tarvo::vst3host

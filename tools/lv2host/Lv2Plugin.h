#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::lv2host
{
/** An audio port as the plug-in's description names and groups it. */
struct AudioPort
{
    uint32_t index = 0;
    std::string symbol;
    std::string name;
    std::string group;     // the port group's URI; empty when none
    std::string groupName; // its lv2:name
    bool sideChain = false;
};

/** A value of a parameter that has a name of its own (lv2:scalePoint). */
struct ScalePoint
{
    float value = 0.0f;
    std::string label;
};

/** A parameter the host may write (patch:writable), in the plug-in's own units. */
struct ParameterInfo
{
    std::string uri;
    std::string id; // the URI's part after its last ':'
    std::string label;
    std::string unit; // the units: name, e.g. "db"; empty when none
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    std::vector<ScalePoint> scalePoints; // in the order of their values
};

/** One value of the plug-in's saved state, as the state extension hands it over. */
struct StateProperty
{
    std::string key;
    std::string type;
    std::vector<char> value;
    uint32_t flags = 0;
};

/** An LV2 plug-in, found by URI among the bundles on LV2_PATH (or lilv's
    default folders) and instantiated as a host does it with liblilv: with
    URID mapping, options and bounded block lengths. Parameters are written
    with patch:Set messages on the plug-in's control input; what it reports
    on its control output is kept. Plain C++ on lilv, so no plug-in framework
    stands between host and plug-in.

    Threads: process, setParameter and reportedValue belong to one audio
    thread; everything else to one other thread while process is not running. */
class Lv2Plugin
{
public:
    struct Loaded
    {
        std::unique_ptr<Lv2Plugin> plugin; // null on failure
        std::string error;
    };
    static Loaded load(const std::string& uri, double sampleRate, uint32_t maxBlockSize);

    ~Lv2Plugin();
    Lv2Plugin(const Lv2Plugin&) = delete;
    Lv2Plugin& operator=(const Lv2Plugin&) = delete;

    const std::string& uri() const noexcept;
    const std::string& name() const noexcept;
    const std::vector<AudioPort>& audioInputs() const noexcept;
    const std::vector<AudioPort>& audioOutputs() const noexcept;
    const std::vector<ParameterInfo>& parameters() const noexcept;
    uint32_t maxBlockSize() const noexcept;

    /** The index in parameters() of the one whose id, label or URI is name; -1 when none. */
    int findParameter(const std::string& name) const;

    void activate();
    void deactivate();

    /** Sends value to a parameter with the next process call. Allocates
        nothing; false when the index is wrong or the message buffer is full. */
    bool setParameter(int index, float value) noexcept;
    /** The value the plug-in last reported for a parameter on its control output. */
    std::optional<float> reportedValue(int index) const noexcept;

    /** Runs one block of at most maxBlockSize frames: one pointer per audio
        input and output, in port order. Allocates nothing on the host's side. */
    void process(const float* const* inputs, float* const* outputs, uint32_t frames) noexcept;

    /** Says through the plug-in's free-wheeling port (if it has one) that the
        blocks are rendered offline, faster or slower than real time. Set between blocks. */
    void setFreeWheeling(bool freeWheeling) noexcept;

    /** The latency the plug-in reported with its last block, in frames. */
    float latency() const noexcept;

    /** What the plug-in stores through its state extension; empty when it has none. */
    std::vector<StateProperty> saveState();
    /** Hands a saved state back to the plug-in; false when it refuses or has no state extension. */
    bool restoreState(const std::vector<StateProperty>& state);

private:
    struct World;
    explicit Lv2Plugin(std::unique_ptr<World> world);
    std::unique_ptr<World> impl;
};
} // namespace tarvo::lv2host

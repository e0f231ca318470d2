#pragma once

#include "ClapModule.h"
#include "clap/ClapAbi.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::claphost
{
/** A parameter value for the plug-in at a frame of the next block. */
struct ParamChange
{
    uint32_t time = 0;
    clap::Id paramId = 0;
    double value = 0.0;
};

/** What the plug-in sent through its output events (process or flush). */
struct SentEvent
{
    uint16_t type = 0; // clap::EventType
    clap::Id paramId = 0;
    double value = 0.0;
};

/** One CLAP plug-in loaded into this process: the host's side of the
    interface. The thread that loads it is the main thread; process() marks
    its calling thread as the audio thread for the call, as the host's
    thread-check extension tells the plug-in. Main-thread calls must not
    overlap process(). */
class HostedPlugin
{
public:
    struct LoadResult
    {
        std::unique_ptr<HostedPlugin> plugin; // null on failure
        std::string error;
    };

    /** Loads the file, takes the plug-in factory and creates and inits the
        plug-in with the given id (the first in the factory when empty). */
    static LoadResult load(const std::string& path, const std::string& pluginId = {},
                           bool unloadOnRelease = true);
    /** The same from a factory at hand (a plug-in built into the test program itself). */
    static LoadResult create(const clap::PluginFactory* factory, const std::string& pluginId = {},
                             std::shared_ptr<ClapModule> module = nullptr);

    /** Stops, deactivates and destroys the plug-in; the module goes with its last holder. */
    ~HostedPlugin();
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    // Identity.
    const clap::PluginDescriptor& descriptor() const noexcept { return *plugin->desc; }
    std::vector<std::string> features() const;
    uint32_t factoryPluginCount() const;
    const clap::Plugin* raw() const noexcept { return plugin; }
    /** The plug-in's extension, or null. */
    const void* extension(const char* id) const;

    // Audio ports and their configurations.
    std::vector<clap::AudioPortInfo> ports(bool isInput) const;
    std::vector<clap::AudioPortsConfig> portConfigs() const;
    bool selectPortConfig(clap::Id id);

    // Parameters (values as the plug-in declares them).
    uint32_t paramCount() const;
    std::optional<clap::ParamInfo> paramInfo(uint32_t index) const;
    std::optional<double> paramValue(clap::Id id) const;
    std::optional<std::string> valueToText(clap::Id id, double value) const;
    std::optional<double> textToValue(clap::Id id, const std::string& text) const;
    /** The id of the parameter called name: exactly, ignoring case, blanks and
        punctuation ("ab" finds "A / B", "delta" finds "Δ"), or "#N"; nullopt when none. */
    std::optional<clap::Id> findParam(const std::string& name) const;
    /** Hands changes to the plug-in outside processing (params.flush); what it sends back is kept. */
    void flush(const std::vector<ParamChange>& changes);

    // State.
    std::optional<std::vector<uint8_t>> saveState() const;
    /** The plug-in reads from a stream that gives at most pieceSize bytes per
        read and fails after failAfter bytes when given. */
    bool loadState(const std::vector<uint8_t>& data, size_t pieceSize = 1 << 20,
                   std::optional<size_t> failAfter = std::nullopt) const;

    uint32_t latency() const;
    std::optional<uint32_t> tail() const;
    bool setOfflineRendering(bool offline);

    // Processing.
    /** Activates with the current ports: buffers for every channel of every port. */
    bool activate(double sampleRate, uint32_t maxFrames);
    void deactivate();
    bool isActive() const noexcept { return active; }
    /** How many of the declared input ports process() hands over (a host
        that feeds main ports only passes 1); all by default. */
    void passInputPorts(uint32_t count) noexcept { inputPortsPassed = count; }

    /** One block through the plug-in: inputs holds one pointer per channel of
        every input port in order, outputs likewise; changes sorted by time.
        Starts processing on the first call. Allocates nothing. */
    clap::ProcessStatus process(const float* const* inputs, float* const* outputs, uint32_t frames,
                                const ParamChange* changes = nullptr, size_t numChanges = 0) noexcept;

    uint32_t inputChannelCount() const noexcept { return totalInputChannels; }
    uint32_t outputChannelCount() const noexcept { return totalOutputChannels; }

    // What the plug-in told the host.
    std::vector<SentEvent> takeSentEvents();
    int flushRequests() const noexcept { return flushRequested.load(); }
    int dirtyMarks() const noexcept { return markedDirty.load(); }
    std::vector<std::string> logMessages() const;

    /** The host record handed to the plug-in. */
    const clap::Host* hostRecord() const noexcept { return &host; }

private:
    explicit HostedPlugin(std::shared_ptr<ClapModule> module);

    static const void* hostExtension(const clap::Host* host, const char* id);
    static HostedPlugin* from(const clap::Host* host) noexcept;
    bool takeSent(const clap::EventHeader* event) noexcept;

    std::shared_ptr<ClapModule> module; // first: outlives the plug-in; null for a factory at hand
    const clap::PluginFactory* factory = nullptr;
    clap::Host host{};
    const clap::Plugin* plugin = nullptr;
    const std::thread::id mainThread = std::this_thread::get_id();

    bool active = false;
    bool processing = false;
    uint32_t inputPortsPassed = ~0u;
    uint32_t maxFrames = 0;
    uint32_t totalInputChannels = 0;
    uint32_t totalOutputChannels = 0;
    // Sized by activate(); process() only points into them.
    std::vector<clap::AudioBuffer> inputBuffers;
    std::vector<clap::AudioBuffer> outputBuffers;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<clap::ParamValueEvent> eventStore;
    int64_t steadyTime = 0;

    // Written by the plug-in's output events: in process() on the audio
    // thread, in flush() on the main thread; read by takeSentEvents() between
    // them. Reserved ahead, so taking an event never allocates.
    std::vector<SentEvent> sent;
    static constexpr size_t sentCapacity = 4096;

    std::atomic<int> flushRequested{0}; // any thread
    std::atomic<int> markedDirty{0};
    mutable std::mutex logLock; // guards logged; the plug-in may log from any thread
    std::vector<std::string> logged;
};
} // namespace tarvo::claphost

/*
 * Hosts one CLAP plug-in from a loaded module. load opens the module, and create then builds and
 * initialises a plug-in against a host record whose hostData points back to the object. Queries
 * for ports, parameters, state, latency, tail and render mode each fetch an extension by id and
 * give empty or zero results when it is missing. activate sizes buffer, pointer and event tables
 * from the ports; process lays the caller's channels over them and turns ParamChanges into events.
 * Events the plug-in sends collect through takeSent until takeSentEvents, and log lines go into a
 * locked list.
 */
#include "HostedPlugin.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tarvo::claphost
{
namespace
{
// Set only while an AudioThreadScope lives on this thread; the thread-check extension reports it
// as the plug-in's is-audio-thread answer.
thread_local bool onAudioThread = false;

/** Marks the calling thread as the audio thread for its lifetime. */
struct AudioThreadScope
{
    AudioThreadScope() noexcept { onAudioThread = true; }
    ~AudioThreadScope() { onAudioThread = false; }
};

// Keeps letters and digits in lower case and drops everything else, so names compare loosely:
// "Level (dB)" becomes "leveldb" and "A/B" becomes "ab".
std::string simplified(const std::string& text)
{
    std::string key;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(text[i]);
        // A Greek capital or small delta (UTF-8) reads as "delta".
        if (c == 0xce && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) == 0x94 ||
             static_cast<unsigned char>(text[i + 1]) == 0xb4))
        {
            key += "delta";
            ++i;
        }
        else if (std::isalnum(c) != 0)
        {
            key.push_back(static_cast<char>(std::tolower(c)));
        }
    }
    return key;
}

// The context behind an InputEvents list: a run of param-value events and how many there are.
struct EventList
{
    const clap::ParamValueEvent* events = nullptr;
    uint32_t count = 0;
};

uint32_t eventCount(const clap::InputEvents* list)
{
    return static_cast<const EventList*>(list->ctx)->count;
}

const clap::EventHeader* eventAt(const clap::InputEvents* list, uint32_t index)
{
    const auto* events = static_cast<const EventList*>(list->ctx);
    // An out-of-range index gives null rather than reading past the run.
    return index < events->count ? &events->events[index].header : nullptr;
}

// Builds a core-space param-value event at the change's sample time. Note id, port, channel and
// key are -1, which CLAP reads as not tied to any one of them.
clap::ParamValueEvent valueEvent(const ParamChange& change)
{
    clap::ParamValueEvent event{};
    event.header = {sizeof(clap::ParamValueEvent), change.time, clap::coreEventSpaceId,
                    clap::EventType::paramValue, 0};
    event.paramId = change.paramId;
    event.noteId = -1;
    event.portIndex = -1;
    event.channel = -1;
    event.key = -1;
    event.value = change.value;
    return event;
}

// The state behind loadState's stream. position advances through data, and each read returns at
// most pieceSize bytes. failAfter, when set, is the byte count after which reads fail.
struct ReadStream
{
    const std::vector<uint8_t>* data;
    size_t position = 0;
    size_t pieceSize;
    std::optional<size_t> failAfter;
};

struct WriteStream
{
    std::vector<uint8_t>* data;
};
} // namespace

//==============================================================================
HostedPlugin::LoadResult HostedPlugin::load(const std::string& path, const std::string& pluginId,
                                            bool unloadOnRelease)
{
    // The module is shared with the plug-in object, so it stays loaded while the plug-in lives.
    auto opened = ClapModule::open(path, unloadOnRelease);
    if (opened.module == nullptr)
        return {nullptr, opened.error};
    const auto* factory =
        static_cast<const clap::PluginFactory*>(opened.module->entry().getFactory(clap::pluginFactoryId));
    auto created = create(factory, pluginId, opened.module);
    // A missing factory gets a message naming the file; other failures keep create's message.
    if (created.plugin == nullptr && factory == nullptr)
        created.error = "'" + path + "' has no plug-in factory";
    return created;
}

HostedPlugin::LoadResult HostedPlugin::create(const clap::PluginFactory* factory, const std::string& pluginId,
                                              std::shared_ptr<ClapModule> module)
{
    // Needs a factory with both functions and at least one plug-in in it.
    if (factory == nullptr || factory->getPluginCount == nullptr || factory->createPlugin == nullptr ||
        factory->getPluginCount(factory) == 0)
        return {nullptr, "no plug-in factory, or no plug-in in it"};

    std::string id = pluginId;
    // An empty id picks the factory's first plug-in.
    if (id.empty())
    {
        const auto* descriptor = factory->getPluginDescriptor(factory, 0);
        if (descriptor == nullptr || descriptor->id == nullptr)
            return {nullptr, "the factory describes no plug-in"};
        id = descriptor->id;
    }

    // The object is on the heap before createPlugin, so the host record's address given to the
    // plug-in stays the same when the pointer moves into the result.
    std::unique_ptr<HostedPlugin> hosted(new HostedPlugin(std::move(module)));
    hosted->factory = factory;
    hosted->plugin = factory->createPlugin(factory, &hosted->host, id.c_str());
    if (hosted->plugin == nullptr)
        return {nullptr, "the factory made no plug-in '" + id + "'"};
    // A plug-in whose init fails is destroyed here. plugin is then cleared so the destructor
    // neither deactivates nor destroys it again.
    if (hosted->plugin->init == nullptr || !hosted->plugin->init(hosted->plugin))
    {
        hosted->plugin->destroy(hosted->plugin);
        hosted->plugin = nullptr;
        return {nullptr, "the plug-in '" + id + "' failed to initialise"};
    }
    return {std::move(hosted), {}};
}

HostedPlugin::HostedPlugin(std::shared_ptr<ClapModule> m)
    : module(std::move(m))
{
    host.clapVersion = clap::interfaceVersion;
    // hostData points back to this object; from() recovers it in every host callback.
    host.hostData = this;
    host.name = "Tarvo CLAP test host";
    host.vendor = "Velquist";
    host.url = "";
    host.version = "1.0.0";
    host.getExtension = &HostedPlugin::hostExtension;
    // Restart, process and callback requests are accepted and ignored.
    host.requestRestart = [](const clap::Host*) {};
    host.requestProcess = [](const clap::Host*) {};
    host.requestCallback = [](const clap::Host*) {};
    // With sentCapacity reserved, takeSent, which stops at that count, never reallocates while the
    // plug-in is processing.
    sent.reserve(sentCapacity);
}

// A plug-in that never initialised is skipped. Otherwise deactivate stops processing first, and
// only then is the plug-in destroyed.
HostedPlugin::~HostedPlugin()
{
    if (plugin == nullptr)
        return;
    deactivate();
    plugin->destroy(plugin);
}

HostedPlugin* HostedPlugin::from(const clap::Host* h) noexcept
{
    return h != nullptr ? static_cast<HostedPlugin*>(h->hostData) : nullptr;
}

// The extension tables are built once and shared by all instances; each callback finds its own
// object through from(h). Null or unknown ids give null.
const void* HostedPlugin::hostExtension(const clap::Host*, const char* id)
{
    // The main thread is the one in mainThread; the audio thread is whichever thread is inside an
    // AudioThreadScope.
    static const clap::HostThreadCheck threadCheck{
        [](const clap::Host* h)
        { return from(h) != nullptr && std::this_thread::get_id() == from(h)->mainThread; },
        [](const clap::Host*) { return onAudioThread; }};
    // Rescan and clear requests are ignored; a flush request only counts up flushRequested.
    static const clap::HostParams params{[](const clap::Host*, uint32_t) {},
                                         [](const clap::Host*, clap::Id, uint32_t) {},
                                         [](const clap::Host* h) { ++from(h)->flushRequested; }};
    static const clap::HostState state{[](const clap::Host* h) { ++from(h)->markedDirty; }};
    static const clap::HostLog log{
        [](const clap::Host* h, int32_t severity, const char* message)
        {
            auto* self = from(h);
            // Messages may arrive from any thread, so appends are serialised by logLock, which
            // logMessages also takes.
            const std::lock_guard<std::mutex> lock(self->logLock);
            self->logged.push_back(std::to_string(severity) + ": " + (message != nullptr ? message : ""));
        }};
    static const clap::HostLatency latency{[](const clap::Host*) {}};
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, clap::threadCheckId) == 0)
        return &threadCheck;
    if (std::strcmp(id, clap::paramsId) == 0)
        return &params;
    if (std::strcmp(id, clap::stateId) == 0)
        return &state;
    if (std::strcmp(id, clap::logId) == 0)
        return &log;
    if (std::strcmp(id, clap::latencyId) == 0)
        return &latency;
    return nullptr;
}

//==============================================================================
std::vector<std::string> HostedPlugin::features() const
{
    std::vector<std::string> list;
    // The descriptor's features form a null-terminated array; a null array gives an empty list.
    for (auto* const* feature = descriptor().features; feature != nullptr && *feature != nullptr; ++feature)
        list.emplace_back(*feature);
    return list;
}

uint32_t HostedPlugin::factoryPluginCount() const
{
    return factory->getPluginCount(factory);
}

const void* HostedPlugin::extension(const char* id) const
{
    // Null when the plug-in has no getExtension or does not offer that extension.
    return plugin->getExtension != nullptr ? plugin->getExtension(plugin, id) : nullptr;
}

std::vector<clap::AudioPortInfo> HostedPlugin::ports(bool isInput) const
{
    std::vector<clap::AudioPortInfo> list;
    const auto* ext = static_cast<const clap::PluginAudioPorts*>(extension(clap::audioPortsId));
    if (ext == nullptr)
        return list;
    // At most 64 ports are read. A port whose info the plug-in refuses is left out, so list
    // indexes can differ from the plug-in's.
    const auto count = std::min<uint32_t>(ext->count(plugin, isInput), 64);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap::AudioPortInfo info{};
        if (ext->get(plugin, i, isInput, &info))
            list.push_back(info);
    }
    return list;
}

std::vector<clap::AudioPortsConfig> HostedPlugin::portConfigs() const
{
    std::vector<clap::AudioPortsConfig> list;
    const auto* ext = static_cast<const clap::PluginAudioPortsConfig*>(extension(clap::audioPortsConfigId));
    if (ext == nullptr)
        return list;
    // Same cap of 64 and the same skipping of refused entries as ports.
    const auto count = std::min<uint32_t>(ext->count(plugin), 64);
    for (uint32_t i = 0; i < count; ++i)
    {
        clap::AudioPortsConfig config{};
        if (ext->get(plugin, i, &config))
            list.push_back(config);
    }
    return list;
}

bool HostedPlugin::selectPortConfig(clap::Id id)
{
    const auto* ext = static_cast<const clap::PluginAudioPortsConfig*>(extension(clap::audioPortsConfigId));
    return ext != nullptr && ext->select(plugin, id);
}

//==============================================================================
uint32_t HostedPlugin::paramCount() const
{
    const auto* ext = static_cast<const clap::PluginParams*>(extension(clap::paramsId));
    // Counts above 100000 are cut to 100000; without the params extension the count is 0.
    return ext != nullptr ? std::min<uint32_t>(ext->count(plugin), 100000) : 0;
}

std::optional<clap::ParamInfo> HostedPlugin::paramInfo(uint32_t index) const
{
    const auto* ext = static_cast<const clap::PluginParams*>(extension(clap::paramsId));
    clap::ParamInfo info{};
    if (ext == nullptr || !ext->getInfo(plugin, index, &info))
        return std::nullopt;
    // The plug-in's fixed-size name and module fields are forced to end in a terminator before
    // they are used as strings.
    info.name[clap::nameSize - 1] = '\0';
    info.module[clap::pathSize - 1] = '\0';
    return info;
}

std::optional<double> HostedPlugin::paramValue(clap::Id id) const
{
    const auto* ext = static_cast<const clap::PluginParams*>(extension(clap::paramsId));
    double value = 0.0;
    if (ext == nullptr || !ext->getValue(plugin, id, &value))
        return std::nullopt;
    return value;
}

std::optional<std::string> HostedPlugin::valueToText(clap::Id id, double value) const
{
    const auto* ext = static_cast<const clap::PluginParams*>(extension(clap::paramsId));
    char text[clap::nameSize] = {};
    if (ext == nullptr || !ext->valueToText(plugin, id, value, text, sizeof(text)))
        return std::nullopt;
    // Forced termination, as in paramInfo.
    text[sizeof(text) - 1] = '\0';
    return std::string(text);
}

std::optional<double> HostedPlugin::textToValue(clap::Id id, const std::string& text) const
{
    const auto* ext = static_cast<const clap::PluginParams*>(extension(clap::paramsId));
    double value = 0.0;
    if (ext == nullptr || !ext->textToValue(plugin, id, text.c_str(), &value))
        return std::nullopt;
    return value;
}

// Tries three ways in order: "#<decimal id>" matches an id exactly and nothing else, then the
// exact name, then the simplified name. "#12" finds id 12; "#12x" finds nothing, because the
// digits must end the text; "level db" finds "Level (dB)".
std::optional<clap::Id> HostedPlugin::findParam(const std::string& name) const
{
    const auto count = paramCount();
    std::vector<clap::ParamInfo> infos;
    for (uint32_t i = 0; i < count; ++i)
        if (auto info = paramInfo(i))
            infos.push_back(*info);
    // A lone "#" is a single character, so it is looked up as a name.
    if (name.size() > 1 && name[0] == '#')
    {
        char* end = nullptr;
        const auto number = std::strtoul(name.c_str() + 1, &end, 10);
        for (const auto& info : infos)
            if (*end == '\0' && info.id == number)
                return info.id;
        return std::nullopt;
    }
    for (const auto& info : infos)
        if (name == info.name)
            return info.id;
    const auto key = simplified(name);
    for (const auto& info : infos)
        if (!key.empty() && simplified(info.name) == key)
            return info.id;
    return std::nullopt;
}

// Sends changes outside processing through the params extension's flush; events the plug-in sends
// back go to takeSent, as from process. Without the extension or its flush nothing is sent.
void HostedPlugin::flush(const std::vector<ParamChange>& changes)
{
    const auto* ext = static_cast<const clap::PluginParams*>(extension(clap::paramsId));
    if (ext == nullptr || ext->flush == nullptr)
        return;
    std::vector<clap::ParamValueEvent> events;
    for (const auto& change : changes)
        events.push_back(valueEvent(change));
    EventList list{events.data(), static_cast<uint32_t>(events.size())};
    const clap::InputEvents in{&list, eventCount, eventAt};
    const clap::OutputEvents out{this, [](const clap::OutputEvents* o, const clap::EventHeader* event)
                                 { return static_cast<HostedPlugin*>(o->ctx)->takeSent(event); }};
    ext->flush(plugin, &in, &out);
}

//==============================================================================
std::optional<std::vector<uint8_t>> HostedPlugin::saveState() const
{
    // Collects the plug-in's state in memory. A write that would take the total past 64 MiB
    // returns -1, and a failed save gives nullopt.
    const auto* ext = static_cast<const clap::PluginState*>(extension(clap::stateId));
    if (ext == nullptr)
        return std::nullopt;
    std::vector<uint8_t> data;
    WriteStream target{&data};
    const clap::OutputStream stream{
        &target,
        [](const clap::OutputStream* s, const void* buffer, uint64_t size) -> int64_t
        {
            auto* t = static_cast<WriteStream*>(s->ctx);
            if (t->data->size() + size > (64u << 20))
                return -1;
            const auto* bytes = static_cast<const uint8_t*>(buffer);
            t->data->insert(t->data->end(), bytes, bytes + size);
            return static_cast<int64_t>(size);
        }};
    if (!ext->save(plugin, &stream))
        return std::nullopt;
    return data;
}

bool HostedPlugin::loadState(const std::vector<uint8_t>& data, size_t pieceSize,
                             std::optional<size_t> failAfter) const
{
    const auto* ext = static_cast<const clap::PluginState*>(extension(clap::stateId));
    if (ext == nullptr)
        return false;
    // A piece size of 0 becomes 1 so every read can make progress.
    ReadStream source{&data, 0, std::max<size_t>(1, pieceSize), failAfter};
    const clap::InputStream stream{&source,
                                   [](const clap::InputStream* s, void* buffer, uint64_t size) -> int64_t
                                   {
                                       auto* src = static_cast<ReadStream*>(s->ctx);
                                       // Traced with 10 bytes, pieces of 4 and failAfter 6: the
                                       // reads give 4 bytes, then 2 (cut at byte 6), then -1.
                                       // Without failAfter, reads at the end of the data give 0.
                                       if (src->failAfter && src->position >= *src->failAfter)
                                           return -1;
                                       auto n = std::min<size_t>({static_cast<size_t>(size), src->pieceSize,
                                                                  src->data->size() - src->position});
                                       if (src->failAfter)
                                           n = std::min(n, *src->failAfter - src->position);
                                       std::memcpy(buffer, src->data->data() + src->position, n);
                                       src->position += n;
                                       return static_cast<int64_t>(n);
                                   }};
    return ext->load(plugin, &stream);
}

uint32_t HostedPlugin::latency() const
{
    const auto* ext = static_cast<const clap::PluginLatency*>(extension(clap::latencyId));
    // 0 when the plug-in has no latency extension.
    return ext != nullptr ? ext->get(plugin) : 0;
}

std::optional<uint32_t> HostedPlugin::tail() const
{
    const auto* ext = static_cast<const clap::PluginTail*>(extension(clap::tailId));
    // nullopt means no tail extension, unlike a reported tail of 0.
    if (ext == nullptr)
        return std::nullopt;
    return ext->get(plugin);
}

bool HostedPlugin::setOfflineRendering(bool offline)
{
    const auto* ext = static_cast<const clap::PluginRender*>(extension(clap::renderId));
    // False when the plug-in lacks the render extension or refuses the mode.
    return ext != nullptr &&
           ext->set(plugin, offline ? clap::RenderMode::offline : clap::RenderMode::realtime);
}

//==============================================================================
bool HostedPlugin::activate(double sampleRate, uint32_t frames)
{
    // Refuses a second activation and block sizes outside 1 .. 2^20.
    if (active || frames == 0 || frames > (1u << 20))
        return false;
    const auto ins = ports(true);
    const auto outs = ports(false);
    // Makes one buffer per port, each capped at 64 channels. The channel totals size the flat
    // pointer tables that process fills.
    inputBuffers.assign(ins.size(), clap::AudioBuffer{});
    outputBuffers.assign(outs.size(), clap::AudioBuffer{});
    totalInputChannels = 0;
    totalOutputChannels = 0;
    for (size_t i = 0; i < ins.size(); ++i)
    {
        inputBuffers[i].channelCount = std::min<uint32_t>(ins[i].channelCount, 64);
        totalInputChannels += inputBuffers[i].channelCount;
    }
    for (size_t i = 0; i < outs.size(); ++i)
    {
        outputBuffers[i].channelCount = std::min<uint32_t>(outs[i].channelCount, 64);
        totalOutputChannels += outputBuffers[i].channelCount;
    }
    inputPointers.assign(totalInputChannels, nullptr);
    outputPointers.assign(totalOutputChannels, nullptr);
    // Room for 4096 events per block; process rejects more.
    eventStore.assign(4096, clap::ParamValueEvent{});
    maxFrames = frames;
    // Passes 1 and frames as the smallest and largest block. active is set only when the plug-in
    // accepts, so a refusal leaves the object inactive.
    if (!plugin->activate(plugin, sampleRate, 1, frames))
        return false;
    active = true;
    return true;
}

void HostedPlugin::deactivate()
{
    if (!active)
        return;
    if (processing)
    {
        // stopProcessing runs inside an AudioThreadScope, so the thread check answers that it is
        // on the audio thread.
        const AudioThreadScope audio;
        plugin->stopProcessing(plugin);
        processing = false;
    }
    plugin->deactivate(plugin);
    active = false;
}

bool HostedPlugin::takeSent(const clap::EventHeader* event) noexcept
{
    // Once sentCapacity events are held, further ones are refused with false.
    if (event == nullptr || sent.size() >= sentCapacity)
        return false;
    SentEvent taken;
    taken.type = event->type;
    // The size checks keep a too-short event from being read as the larger struct; other event
    // types keep only their type.
    if (event->type == clap::EventType::paramValue && event->size >= sizeof(clap::ParamValueEvent))
    {
        const auto* value = reinterpret_cast<const clap::ParamValueEvent*>(event);
        taken.paramId = value->paramId;
        taken.value = value->value;
    }
    else if ((event->type == clap::EventType::paramGestureBegin ||
              event->type == clap::EventType::paramGestureEnd) &&
             event->size >= sizeof(clap::ParamGestureEvent))
    {
        taken.paramId = reinterpret_cast<const clap::ParamGestureEvent*>(event)->paramId;
    }
    sent.push_back(taken);
    return true;
}

clap::ProcessStatus HostedPlugin::process(const float* const* inputs, float* const* outputs, uint32_t frames,
                                          const ParamChange* changes, size_t numChanges) noexcept
{
    // Returns an error without calling the plug-in when it is inactive, when the block exceeds the
    // activated maximum, or when there are more changes than the event store holds.
    if (!active || frames > maxFrames || numChanges > eventStore.size())
        return clap::ProcessResult::error;
    const AudioThreadScope audio;
    // Processing starts on the first call after activation and stays on until deactivate.
    if (!processing)
    {
        if (!plugin->startProcessing(plugin))
            return clap::ProcessResult::error;
        processing = true;
    }

    // Caller channels are taken in port order. With input ports of 2 and 2 channels, inputs[0..1]
    // go to port 0 and inputs[2..3] to port 1, and each port's data32 points at its first entry in
    // inputPointers.
    uint32_t channel = 0;
    for (auto& buffer : inputBuffers)
    {
        for (uint32_t c = 0; c < buffer.channelCount; ++c, ++channel)
            inputPointers[channel] = const_cast<float*>(inputs[channel]);
        buffer.data32 = inputPointers.data() + (channel - buffer.channelCount);
    }
    channel = 0;
    for (auto& buffer : outputBuffers)
    {
        for (uint32_t c = 0; c < buffer.channelCount; ++c, ++channel)
            outputPointers[channel] = outputs[channel];
        buffer.data32 = outputPointers.data() + (channel - buffer.channelCount);
    }
    for (size_t i = 0; i < numChanges; ++i)
        eventStore[i] = valueEvent(changes[i]);

    EventList list{eventStore.data(), static_cast<uint32_t>(numChanges)};
    const clap::InputEvents in{&list, eventCount, eventAt};
    const clap::OutputEvents out{this, [](const clap::OutputEvents* o, const clap::EventHeader* event)
                                 { return static_cast<HostedPlugin*>(o->ctx)->takeSent(event); }};
    clap::Process block{};
    block.steadyTime = steadyTime;
    block.framesCount = frames;
    block.transport = nullptr;
    block.audioInputs = inputBuffers.data();
    // Only the first inputPortsPassed input ports are offered to the plug-in, though all were
    // filled above.
    block.audioInputsCount = std::min<uint32_t>(static_cast<uint32_t>(inputBuffers.size()), inputPortsPassed);
    block.audioOutputs = outputBuffers.data();
    block.audioOutputsCount = static_cast<uint32_t>(outputBuffers.size());
    block.inEvents = &in;
    block.outEvents = &out;
    const auto status = plugin->process(plugin, &block);
    // steadyTime advances by each block's frames, also when the plug-in reports an error.
    steadyTime += frames;
    return status;
}

std::vector<SentEvent> HostedPlugin::takeSentEvents()
{
    // Hands over the collected events and empties the list for the next round.
    std::vector<SentEvent> taken(sent.begin(), sent.end());
    sent.clear();
    return taken;
}

std::vector<std::string> HostedPlugin::logMessages() const
{
    // Copies under the lock, since another thread may be appending.
    const std::lock_guard<std::mutex> lock(logLock);
    return logged;
}
} // namespace tarvo::claphost

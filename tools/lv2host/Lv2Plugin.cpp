/*
 * Hosts one LV2 plug-in through lilv. load() checks the block size and rate, then finds the
 * plug-in by URI among everything lilv loads. It sorts the ports into audio, atom and control
 * ports, reads the patch:writable parameters, builds the URID, options and bounded-block features,
 * and instantiates the plug-in. The private World owns every lilv handle and buffer; control and
 * atom ports are connected once after instantiation, audio ports again on every process() call.
 * setParameter() forges patch:Set messages into the atom input, the next process() delivers them,
 * and patch:Set floats coming back in the atom output become what reportedValue() returns.
 */
#include "Lv2Plugin.h"

#include "UridMap.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

namespace tarvo::lv2host
{
namespace
{
// Room for the control messages of one block in either direction; a plug-in
// asks for its minimum (rsz:minimumSize), which is far less for ours.
constexpr size_t atomBufferBytes = 64 * 1024;

/** A lilv node that frees itself. */
struct Node
{
    // Owned node, released by the destructor; copying is deleted so each node is freed only once.
    LilvNode* node = nullptr;
    Node() = default;
    explicit Node(LilvNode* n)
        : node(n)
    {
    }
    ~Node() { lilv_node_free(node); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // The implicit conversion lets a Node be passed directly to lilv calls that take a const
    // LilvNode*.
    operator const LilvNode*() const { return node; }
};

// A null node and a node without text both give an empty string, so missing names and labels end
// up as empty fields rather than failures.
std::string textOf(const LilvNode* node)
{
    if (node == nullptr)
        return {};
    const char* text = lilv_node_as_string(node);
    return text != nullptr ? text : "";
}

// Only float or integer literals count; a missing node or any other kind gives the fallback, so a
// parameter without lv2:maximum gets 1.0.
float floatOf(const LilvNode* node, float fallback)
{
    return node != nullptr && (lilv_node_is_float(node) || lilv_node_is_int(node)) ? lilv_node_as_float(node)
                                                                                   : fallback;
}

#if TARVO_SANITIZED
/** The sanitized build keeps an instantiated plug-in's module loaded: what
    the libraries it brings keep for their lifetime (the OpenMP runtime under
    muParser) looks leaked to the leak checker once they are unloaded with it. */
void keepModuleLoaded(const LilvPlugin* plugin)
{
    // Plug-ins without a library URI are left alone.
    const LilvNode* library = lilv_plugin_get_library_uri(plugin);
    if (library == nullptr)
        return;
    // RTLD_NOLOAD only finds a library that is already loaded, and adding RTLD_NODELETE keeps it
    // mapped after lilv unloads it; the returned handle is deliberately dropped.
    if (char* path = lilv_file_uri_parse(lilv_node_as_uri(library), nullptr))
    {
        (void)dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        lilv_free(path);
    }
}
#endif
} // namespace

// Everything one hosted plug-in needs. The options and features point into its own fields, so it
// lives behind a unique_ptr and never moves. load() fills it in a fixed order: mapUris,
// describePorts, describeParameters, makeFeatures, instantiate, connectFixedPorts.
struct Lv2Plugin::World
{
    UridMap urids;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool active = false;

    std::string uri;
    std::string name;
    std::vector<AudioPort> inputs;
    std::vector<AudioPort> outputs;
    std::vector<ParameterInfo> parameters;
    // Parallel to parameters: entry i is the URID of parameters[i].uri, and readOutputSequence
    // matches incoming properties against it.
    std::vector<LV2_URID> parameterUrids;
    // Last value the plug-in sent for each parameter, indexed like parameters. It is only
    // meaningful where isReported is true, and once set that flag is never cleared.
    std::vector<float> reported;  // audio thread
    std::vector<bool> isReported; // audio thread

    double sampleRate = 0.0;
    int32_t maxBlock = 0;
    int32_t minBlock = 1;
    // Offered to the plug-in as buf-size:sequenceSize, so it matches the real capacity of atomIn
    // and atomOut.
    int32_t sequenceSize = static_cast<int32_t>(atomBufferBytes);
    // A float copy of sampleRate, because the sample-rate option points at a float that has to
    // live as long as the instance.
    float sampleRateOption = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, nullptr};
    LV2_Feature unmapFeature{LV2_URID__unmap, nullptr};
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // Null-terminated list handed to instantiation and to the state calls.
    const LV2_Feature* features[5]{};

    // Control and atom ports, all connected once.
    std::vector<float> controlValues; // one per port; unused for others
    uint32_t controlIn = UINT32_MAX;
    uint32_t controlOut = UINT32_MAX;
    uint32_t latencyPort = UINT32_MAX;
    uint32_t freeWheelingPort = UINT32_MAX;
    // uint64_t storage gives the 8-byte alignment atoms need; 65536 / 8 = 8192 elements.
    std::vector<uint64_t> atomIn = std::vector<uint64_t>(atomBufferBytes / sizeof(uint64_t));
    std::vector<uint64_t> atomOut = std::vector<uint64_t>(atomBufferBytes / sizeof(uint64_t));
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame sequenceFrame{};

    LV2_URID atomSequence = 0, atomChunk = 0, atomFloat = 0, atomInt = 0, atomObject = 0;
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0;

    // Deactivates before freeing, and frees the instance before the world it came from. urids is
    // the first member, so it is destroyed after both.
    ~World()
    {
        if (instance != nullptr)
        {
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        if (world != nullptr)
            lilv_world_free(world);
    }

    // Must run before makeFeatures, which needs atomInt and atomFloat for the option types, and
    // before any atom is forged or read.
    void mapUris()
    {
        atomSequence = urids.map(LV2_ATOM__Sequence);
        atomChunk = urids.map(LV2_ATOM__Chunk);
        atomFloat = urids.map(LV2_ATOM__Float);
        atomInt = urids.map(LV2_ATOM__Int);
        atomObject = urids.map(LV2_ATOM__Object);
        patchSet = urids.map(LV2_PATCH__Set);
        patchProperty = urids.map(LV2_PATCH__property);
        patchValue = urids.map(LV2_PATCH__value);
    }

    // Returns an error text, or an empty string on success. Each port is tested as audio, then
    // atom, then control. Anything else fails the load unless the port is marked
    // lv2:connectionOptional.
    std::string describePorts()
    {
        Node audioClass(lilv_new_uri(world, LV2_CORE__AudioPort));
        Node inputClass(lilv_new_uri(world, LV2_CORE__InputPort));
        Node controlClass(lilv_new_uri(world, LV2_CORE__ControlPort));
        Node atomClass(lilv_new_uri(world, LV2_ATOM__AtomPort));
        Node groupPredicate(lilv_new_uri(world, LV2_PORT_GROUPS__group));
        Node namePredicate(lilv_new_uri(world, LV2_CORE__name));
        Node sideChainProperty(lilv_new_uri(world, LV2_CORE_PREFIX "isSideChain"));
        Node latencyDesignation(lilv_new_uri(world, LV2_CORE__latency));
        Node freeWheelingDesignation(lilv_new_uri(world, LV2_CORE__freeWheeling));
        Node designationPredicate(lilv_new_uri(world, LV2_CORE__designation));
        Node optional(lilv_new_uri(world, LV2_CORE__connectionOptional));

        const auto numPorts = lilv_plugin_get_num_ports(plugin);
        // Every port gets a slot, so port indexes address controlValues directly.
        controlValues.assign(numPorts, 0.0f);
        std::vector<float> defaults(numPorts, 0.0f);
        // Ports without a default come back as NaN; control ports map that to 0.
        lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            // Any port not classed as an input is treated as an output.
            const bool isInput = lilv_port_is_a(plugin, port, inputClass);
            if (lilv_port_is_a(plugin, port, audioClass))
            {
                AudioPort audio;
                audio.index = i;
                audio.symbol = textOf(lilv_port_get_symbol(plugin, port));
                Node portName(lilv_port_get_name(plugin, port));
                audio.name = textOf(portName);
                Node group(lilv_port_get(plugin, port, groupPredicate));
                if (group.node != nullptr)
                {
                    audio.group = textOf(group);
                    Node groupName(lilv_world_get(world, group, namePredicate, nullptr));
                    audio.groupName = textOf(groupName);
                }
                // Only the presence of the isSideChain property is recorded.
                audio.sideChain = lilv_port_has_property(plugin, port, sideChainProperty);
                (isInput ? inputs : outputs).push_back(std::move(audio));
            }
            else if (lilv_port_is_a(plugin, port, atomClass))
            {
                (isInput ? controlIn : controlOut) = i;
            }
            else if (lilv_port_is_a(plugin, port, controlClass))
            {
                controlValues[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                Node designation(lilv_port_get(plugin, port, designationPredicate));
                // Only an output control port can carry the latency designation, and only an input
                // control port the free-wheeling one.
                if (!isInput && designation.node != nullptr &&
                    lilv_node_equals(designation, latencyDesignation))
                    latencyPort = i;
                if (isInput && designation.node != nullptr &&
                    lilv_node_equals(designation, freeWheelingDesignation))
                    freeWheelingPort = i;
            }
            else if (!lilv_port_has_property(plugin, port, optional))
            {
                // For example, "port 3 is of a kind this host does not know".
                return "port " + std::to_string(i) + " is of a kind this host does not know";
            }
        }
        return {};
    }

    // Reads the parameters the plug-in lists as patch:writable in lilv's data, then maps their
    // URIs and sizes the reporting arrays to match.
    void describeParameters()
    {
        Node writable(lilv_new_uri(world, LV2_PATCH__writable));
        Node label(lilv_new_uri(world, LILV_NS_RDFS "label"));
        Node minimum(lilv_new_uri(world, LV2_CORE__minimum));
        Node maximum(lilv_new_uri(world, LV2_CORE__maximum));
        Node defaultValue(lilv_new_uri(world, LV2_CORE__default));
        Node unit(lilv_new_uri(world, LV2_UNITS__unit));
        Node scalePoint(lilv_new_uri(world, LV2_CORE__scalePoint));
        Node value(lilv_new_uri(world, LILV_NS_RDF "value"));

        LilvNodes* properties = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable, nullptr);
        LILV_FOREACH(nodes, it, properties)
        {
            const LilvNode* property = lilv_nodes_get(properties, it);
            ParameterInfo info;
            info.uri = textOf(property);
            // The id is the text after the last ':'; with no colon, npos + 1 wraps to 0 and the
            // whole URI is kept. For example, "urn:x:gain" gives "gain".
            info.id = info.uri.substr(info.uri.find_last_of(':') + 1);
            Node labelText(lilv_world_get(world, property, label, nullptr));
            info.label = textOf(labelText);
            Node low(lilv_world_get(world, property, minimum, nullptr));
            Node high(lilv_world_get(world, property, maximum, nullptr));
            Node initial(lilv_world_get(world, property, defaultValue, nullptr));
            info.minimum = floatOf(low, 0.0f);
            info.maximum = floatOf(high, 1.0f);
            // Without an lv2:default the parameter starts at its minimum, which itself falls back
            // to 0.
            info.defaultValue = floatOf(initial, info.minimum);
            Node unitNode(lilv_world_get(world, property, unit, nullptr));
            const auto unitUri = textOf(unitNode);
            // Keeps what follows the last '#', so a unit URI ending in "#hz" gives "hz"; a URI
            // without '#' is kept whole.
            info.unit = unitUri.substr(unitUri.find_last_of('#') + 1);
            LilvNodes* points = lilv_world_find_nodes(world, property, scalePoint, nullptr);
            LILV_FOREACH(nodes, p, points)
            {
                const LilvNode* point = lilv_nodes_get(points, p);
                Node pointLabel(lilv_world_get(world, point, label, nullptr));
                Node pointValue(lilv_world_get(world, point, value, nullptr));
                // A scale point without a numeric value is stored at 0.
                info.scalePoints.push_back({floatOf(pointValue, 0.0f), textOf(pointLabel)});
            }
            lilv_nodes_free(points);
            // Scale points end up ascending by value, whatever order lilv returned them in.
            std::sort(info.scalePoints.begin(), info.scalePoints.end(),
                      [](const auto& a, const auto& b) { return a.value < b.value; });
            parameters.push_back(std::move(info));
        }
        lilv_nodes_free(properties);

        // Done after collection, so parameterUrids[i] matches parameters[i] by index.
        for (const auto& parameter : parameters)
            parameterUrids.push_back(urids.map(parameter.uri.c_str()));
        reported.assign(parameters.size(), 0.0f);
        isReported.assign(parameters.size(), false);
    }

    // Each option points at a World field rather than a copy. The nominal block length reuses
    // maxBlock, and the last entry, with key 0, ends the list. The bounded-block feature carries
    // no data.
    void makeFeatures()
    {
        const auto option = [this](const char* key, uint32_t size, LV2_URID type, const void* value)
        { return LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids.map(key), size, type, value}; };
        sampleRateOption = static_cast<float>(sampleRate);
        options = {option(LV2_BUF_SIZE__minBlockLength, sizeof(int32_t), atomInt, &minBlock),
                   option(LV2_BUF_SIZE__maxBlockLength, sizeof(int32_t), atomInt, &maxBlock),
                   option(LV2_BUF_SIZE__nominalBlockLength, sizeof(int32_t), atomInt, &maxBlock),
                   option(LV2_BUF_SIZE__sequenceSize, sizeof(int32_t), atomInt, &sequenceSize),
                   option(LV2_PARAMETERS__sampleRate, sizeof(float), atomFloat, &sampleRateOption),
                   LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        // These are set here because urids must already exist; instantiation reads them.
        mapFeature.data = urids.mapFeature();
        unmapFeature.data = urids.unmapFeature();
        optionsFeature.data = options.data();
        features[0] = &mapFeature;
        features[1] = &unmapFeature;
        features[2] = &optionsFeature;
        features[3] = &boundedFeature;
        features[4] = nullptr;
    }

    // Every port except the two atom ports gets its own float in controlValues, including the
    // audio ports, which process() reconnects before each run.
    void connectFixedPorts()
    {
        for (uint32_t i = 0; i < controlValues.size(); ++i)
            if (i != controlIn && i != controlOut)
                lilv_instance_connect_port(instance, i, &controlValues[i]);
        if (controlIn != UINT32_MAX)
            lilv_instance_connect_port(instance, controlIn, atomIn.data());
        if (controlOut != UINT32_MAX)
            lilv_instance_connect_port(instance, controlOut, atomOut.data());
        // The forge maps URIDs through the same map the plug-in received, so the types it writes
        // agree with the plug-in's.
        lv2_atom_forge_init(&forge, urids.mapFeature());
        startInputSequence();
    }

    // Resets the forge to the start of atomIn and opens an empty sequence. The sequence frame
    // stays pushed, so every atom forged later also grows the sequence's size, and the plug-in
    // sees all queued messages without a pop.
    void startInputSequence() noexcept
    {
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(atomIn.data()), atomBufferBytes);
        lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
    }

    // Must come before each run: the plug-in overwrites the header with its reply, so a stale size
    // would wrongly mark the buffer as full.
    void prepareOutputSequence() noexcept
    {
        // The plug-in reads the capacity from the size; the type says "empty chunk".
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
        sequence->atom.type = atomChunk;
        sequence->atom.size = static_cast<uint32_t>(atomBufferBytes - sizeof(LV2_Atom));
    }

    // Only patch:Set objects whose value is an atom float are taken. If one parameter is reported
    // twice in a block, the later event wins.
    void readOutputSequence() noexcept
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(atomOut.data());
        if (sequence->atom.type != atomSequence ||
            sequence->atom.size > atomBufferBytes - sizeof(LV2_Atom)) // a plug-in that overran is not read
            return;
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            const auto* body = &event->body;
            if (body->type != atomObject)
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(body);
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, patchProperty, &property, patchValue, &value, 0);
            if (property == nullptr || value == nullptr || value->type != atomFloat)
                continue;
            const auto urid = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
            // Every parameter whose URID matches is updated, not just the first.
            for (size_t i = 0; i < parameterUrids.size(); ++i)
            {
                if (parameterUrids[i] == urid)
                {
                    reported[i] = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
                    isReported[i] = true;
                }
            }
        }
    }
};

Lv2Plugin::Lv2Plugin(std::unique_ptr<World> world)
    : impl(std::move(world))
{
}

Lv2Plugin::~Lv2Plugin() = default;

// On any failure the partly built World is destroyed and only result.error is filled; plugin stays
// null.
Lv2Plugin::Loaded Lv2Plugin::load(const std::string& uri, double sampleRate, uint32_t maxBlockSize)
{
    Loaded result;
    // Accepts blocks of 1 to 1048576 frames (1 << 20). The negated comparison also rejects a NaN
    // sample rate.
    if (maxBlockSize == 0 || maxBlockSize > 1u << 20 || !(sampleRate > 0.0))
    {
        result.error = "a block size from 1 to 1048576 and a positive sample rate are needed";
        return result;
    }

    auto w = std::make_unique<World>();
    w->world = lilv_world_new();
    if (w->world == nullptr)
    {
        result.error = "lilv cannot start";
        return result;
    }
    // Loads every bundle lilv can find, which includes those on LV2_PATH, before the URI lookup.
    lilv_world_load_all(w->world);

    Node uriNode(lilv_new_uri(w->world, uri.c_str()));
    w->plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w->world), uriNode);
    if (w->plugin == nullptr)
    {
        result.error = "no LV2 plug-in <" + uri + "> on LV2_PATH";
        return result;
    }
    w->uri = uri;
    Node pluginName(lilv_plugin_get_name(w->plugin));
    w->name = textOf(pluginName);
    w->sampleRate = sampleRate;
    w->maxBlock = static_cast<int32_t>(maxBlockSize);

    w->mapUris();
    if (auto problem = w->describePorts(); !problem.empty())
    {
        result.error = problem;
        return result;
    }
    w->describeParameters();
    w->makeFeatures();

    // Needs the features from makeFeatures; the options it reads point into w.
    w->instance = lilv_plugin_instantiate(w->plugin, sampleRate, w->features);
    if (w->instance == nullptr)
    {
        result.error = "the plug-in <" + uri + "> refused to be instantiated";
        return result;
    }
#if TARVO_SANITIZED
    keepModuleLoaded(w->plugin);
#endif
    // Runs only after the instance exists, since it connects ports and starts the first input
    // sequence.
    w->connectFixedPorts();
    result.plugin.reset(new Lv2Plugin(std::move(w)));
    return result;
}

const std::string& Lv2Plugin::uri() const noexcept
{
    return impl->uri;
}

const std::string& Lv2Plugin::name() const noexcept
{
    return impl->name;
}

const std::vector<AudioPort>& Lv2Plugin::audioInputs() const noexcept
{
    return impl->inputs;
}

const std::vector<AudioPort>& Lv2Plugin::audioOutputs() const noexcept
{
    return impl->outputs;
}

const std::vector<ParameterInfo>& Lv2Plugin::parameters() const noexcept
{
    return impl->parameters;
}

uint32_t Lv2Plugin::maxBlockSize() const noexcept
{
    return static_cast<uint32_t>(impl->maxBlock);
}

// Exact, case-sensitive match on id, label or full URI; the first parameter that matches any of
// the three wins, and -1 means none.
int Lv2Plugin::findParameter(const std::string& name) const
{
    const auto& all = impl->parameters;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].id == name || all[i].label == name || all[i].uri == name)
            return static_cast<int>(i);
    return -1;
}

// Repeated calls activate the instance only once.
void Lv2Plugin::activate()
{
    if (!impl->active)
        lilv_instance_activate(impl->instance);
    impl->active = true;
}

void Lv2Plugin::deactivate()
{
    if (impl->active)
        lilv_instance_deactivate(impl->instance);
    impl->active = false;
}

// Queues a patch:Set at frame 0 for the next process(). It returns false for a bad index, when
// there is no atom input port, or when the buffer cannot hold a whole message.
bool Lv2Plugin::setParameter(int index, float value) noexcept
{
    auto& w = *impl;
    if (index < 0 || static_cast<size_t>(index) >= w.parameterUrids.size() || w.controlIn == UINT32_MAX)
        return false;
    auto* forge = &w.forge;
    // A whole message or none: frame time 8, object 16, two keys with their values 2 × 24.
    constexpr uint32_t messageBytes = 8 + 16 + 2 * 24;
    if (forge->size - forge->offset < messageBytes)
        return false;
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time(forge, 0);
    lv2_atom_forge_object(forge, &object, 0, w.patchSet);
    lv2_atom_forge_key(forge, w.patchProperty);
    lv2_atom_forge_urid(forge, w.parameterUrids[static_cast<size_t>(index)]);
    lv2_atom_forge_key(forge, w.patchValue);
    lv2_atom_forge_float(forge, value);
    lv2_atom_forge_pop(forge, &object);
    return true;
}

// nullopt until the plug-in has reported this parameter at least once; after that the last value
// stays until a newer one arrives.
std::optional<float> Lv2Plugin::reportedValue(int index) const noexcept
{
    const auto& w = *impl;
    if (index < 0 || static_cast<size_t>(index) >= w.reported.size() ||
        !w.isReported[static_cast<size_t>(index)])
        return std::nullopt;
    return w.reported[static_cast<size_t>(index)];
}

// A block longer than maxBlock is skipped entirely: the outputs are left untouched and queued
// parameter messages stay pending. inputs and outputs hold one pointer per audio port, in the
// order of audioInputs() and audioOutputs().
void Lv2Plugin::process(const float* const* inputs, float* const* outputs, uint32_t frames) noexcept
{
    auto& w = *impl;
    if (frames > static_cast<uint32_t>(w.maxBlock))
        return;
    // The plug-in only reads its input ports.
    for (size_t i = 0; i < w.inputs.size(); ++i)
        lilv_instance_connect_port(w.instance, w.inputs[i].index, const_cast<float*>(inputs[i]));
    for (size_t i = 0; i < w.outputs.size(); ++i)
        lilv_instance_connect_port(w.instance, w.outputs[i].index, outputs[i]);

    // Order matters: the output buffer is prepared before the run, read after it, and the input
    // sequence is restarted last, so each queued message is delivered only once.
    w.prepareOutputSequence();
    lilv_instance_run(w.instance, frames);
    w.readOutputSequence();
    w.startInputSequence();
}

// Takes effect at the next run; without a free-wheeling port it does nothing.
void Lv2Plugin::setFreeWheeling(bool freeWheeling) noexcept
{
    if (impl->freeWheelingPort != UINT32_MAX)
        impl->controlValues[impl->freeWheelingPort] = freeWheeling ? 1.0f : 0.0f;
}

// The value the plug-in wrote during its last run. Before any run it is the port default, and 0
// without a latency port.
float Lv2Plugin::latency() const noexcept
{
    return impl->latencyPort != UINT32_MAX ? impl->controlValues[impl->latencyPort] : 0.0f;
}

// Returns an empty list both when the plug-in has no state interface and when saving fails. Keys
// and types are stored as URIs rather than URIDs, so they can be mapped again by another host.
std::vector<StateProperty> Lv2Plugin::saveState()
{
    auto& w = *impl;
    std::vector<StateProperty> state;
    const auto* stateInterface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(w.instance, LV2_STATE__interface));
    if (stateInterface == nullptr || stateInterface->save == nullptr)
        return state;

    struct Store
    {
        World& world;
        std::vector<StateProperty>& properties;
    } store{w, state};

    const auto storeFunction = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                  uint32_t type, uint32_t flags) -> LV2_State_Status
    {
        auto& s = *static_cast<Store*>(handle);
        const char* keyUri = s.world.urids.unmap(key);
        const char* typeUri = s.world.urids.unmap(type);
        // An unknown URID, or a null value with a non-zero size, fails that store call, and the
        // plug-in decides what follows.
        if (keyUri == nullptr || typeUri == nullptr || (value == nullptr && size > 0))
            return LV2_STATE_ERR_UNKNOWN;
        const auto* bytes = static_cast<const char*>(value);
        s.properties.push_back({keyUri, typeUri, std::vector<char>(bytes, bytes + size), flags});
        return LV2_STATE_SUCCESS;
    };
    const auto status = stateInterface->save(lilv_instance_get_handle(w.instance), storeFunction, &store,
                                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, w.features);
    if (status != LV2_STATE_SUCCESS)
        state.clear();
    return state;
}

// URIs are mapped back to URIDs through this host's map before calling restore, and the result is
// true only on LV2_STATE_SUCCESS.
bool Lv2Plugin::restoreState(const std::vector<StateProperty>& state)
{
    auto& w = *impl;
    const auto* stateInterface = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(w.instance, LV2_STATE__interface));
    if (stateInterface == nullptr || stateInterface->restore == nullptr)
        return false;

    struct Mapped
    {
        LV2_URID key;
        LV2_URID type;
        const StateProperty* property;
    };
    std::vector<Mapped> mapped;
    for (const auto& property : state)
        mapped.push_back({w.urids.map(property.key.c_str()), w.urids.map(property.type.c_str()), &property});

    const auto retrieveFunction = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                     uint32_t* flags) -> const void*
    {
        // A linear search in which the first entry with the key wins, so duplicate keys after it
        // are ignored. The returned pointer aims into the caller's state, which lives for the
        // whole restore call.
        const auto& all = *static_cast<const std::vector<Mapped>*>(handle);
        for (const auto& entry : all)
        {
            if (entry.key != key)
                continue;
            if (size != nullptr)
                *size = entry.property->value.size();
            if (type != nullptr)
                *type = entry.type;
            if (flags != nullptr)
                *flags = entry.property->flags;
            return entry.property->value.data();
        }
        // A key the saved state lacks gives null; the plug-in decides what that means.
        return nullptr;
    };
    return stateInterface->restore(lilv_instance_get_handle(w.instance), retrieveFunction, &mapped,
                                   LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, w.features) == LV2_STATE_SUCCESS;
}
} // namespace tarvo::lv2host

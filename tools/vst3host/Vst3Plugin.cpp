/*
 * Loads a Linux VST 3 bundle with dlopen, creates its first audio module and edit controller, sets
 * up stereo buses and processing, and wraps it all in a Vst3Plugin. Module owns the library handle
 * and every interface, and tears them down in the reverse order of their creation. After loading,
 * callers read parameters and display texts through the controller, queue normalised values with
 * setParameter, and call process once per block after activate. Queued values go out with the next
 * process call and are then dropped. State travels through MemoryStream, to the component first
 * and then to the controller.
 */
#include "Vst3Plugin.h"

#include "MemoryStream.h"
#include "ParameterChanges.h"

#include <array>
#include <cstring>
#include <dlfcn.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <sys/utsname.h>

namespace Steinberg::Vst
{
// The interface ids this host asks for; the core ones come with the SDK's coreiids.cpp.
DEF_CLASS_IID(IComponent)
DEF_CLASS_IID(IAudioProcessor)
DEF_CLASS_IID(IEditController)
DEF_CLASS_IID(IConnectionPoint)
DEF_CLASS_IID(IParameterChanges)
DEF_CLASS_IID(IParamValueQueue)
} // namespace Steinberg::Vst

namespace tarvo::vst3host
{
using namespace Steinberg;

namespace
{
using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*)();

// Converts a zero-terminated UTF-16 String128 to UTF-8, stopping at the first zero or after 128
// units.
std::string toUtf8(const Vst::String128 text)
{
    // UTF-16 as the interface carries it; a lone surrogate becomes U+FFFD.
    std::string result;
    const auto append = [&result](char32_t c)
    {
        // UTF-8 length by range: below 0x80 takes one byte, below 0x800 two, below 0x10000 three,
        // and anything else four. For example, U+00E9 becomes 0xC3 0xA9.
        if (c < 0x80)
            result += static_cast<char>(c);
        else if (c < 0x800)
        {
            result += static_cast<char>(0xc0 | (c >> 6));
            result += static_cast<char>(0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            result += static_cast<char>(0xe0 | (c >> 12));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            result += static_cast<char>(0x80 | (c & 0x3f));
        }
        else
        {
            result += static_cast<char>(0xf0 | (c >> 18));
            result += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            result += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            result += static_cast<char>(0x80 | (c & 0x3f));
        }
    };
    for (int i = 0; i < 128 && text[i] != 0; ++i)
    {
        const auto unit = static_cast<char32_t>(static_cast<uint16_t>(text[i]));
        // A high surrogate followed by a low one forms one code point. For example, 0xD83D 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < 128)
        {
            const auto low = static_cast<char32_t>(static_cast<uint16_t>(text[i + 1]));
            if (low >= 0xdc00 && low < 0xe000)
            {
                append(0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                ++i;
                continue;
            }
        }
        // Any surrogate that was not paired above becomes U+FFFD.
        append(unit >= 0xd800 && unit < 0xe000 ? 0xfffd : unit);
    }
    return result;
}

/** Releases a plug-in object when it goes. */
template <typename Interface> struct Released
{
    Interface* object = nullptr;
    Released() = default;
    // Not copyable, so each interface pointer has exactly one owner that releases it.
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;
    ~Released() { reset(); }
    // Clears the pointer after releasing it, so a later reset or the destructor does not release
    // the same object twice.
    void reset()
    {
        if (object != nullptr)
            object->release();
        object = nullptr;
    }
    Interface* operator->() const noexcept { return object; }
    explicit operator bool() const noexcept { return object != nullptr; }
};

// Fills to only on success; on failure to is left unchanged, so callers test the return value or
// the Released itself.
template <typename Interface> bool query(FUnknown* from, Released<Interface>& to)
{
    void* found = nullptr;
    if (from == nullptr || from->queryInterface(Interface::iid, &found) != kResultOk || found == nullptr)
        return false;
    to.object = static_cast<Interface*>(found);
    return true;
}
} // namespace

// All the state of one loaded plug-in. Its destructor also runs on a half-finished load, which is
// why each teardown step checks what was actually set up.
struct Vst3Plugin::Module
{
    void* library = nullptr;
    bool entered = false;
    std::string name;
    std::vector<ParameterInfo> parameters;
    int inputBuses = 0;
    int32_t maxBlockSize = 0;
    double sampleRate = 0.0;
    bool active = false;

    // Declared after the library so they are released before it closes.
    Released<IPluginFactory> factory;
    Released<Vst::IComponent> component;
    Released<Vst::IAudioProcessor> processor;
    Released<Vst::IEditController> controller;
    Released<Vst::IConnectionPoint> componentConnection;
    Released<Vst::IConnectionPoint> controllerConnection;

    // Values queued by setParameter, handed to the plug-in on the next process call and then
    // cleared.
    ParameterChanges changes;
    // One AudioBusBuffers per input bus, each pointing into inputChannels two entries at a time.
    std::vector<Vst::AudioBusBuffers> inputBuffers;
    Vst::AudioBusBuffers outputBuffer;
    std::vector<float*> inputChannels; // two per input bus
    // Filled with the caller's output pointers on each process call; outputBuffer points at this
    // array.
    std::array<float*, 2> outputChannels{};

    ~Module()
    {
        // Processing stops before deactivation, the reverse of the order activate uses.
        if (active)
        {
            processor->setProcessing(false);
            component->setActive(false);
        }
        // The two sides are disconnected before either one is terminated, and only when both
        // connection points were found.
        if (componentConnection && controllerConnection)
        {
            componentConnection->disconnect(controllerConnection.object);
            controllerConnection->disconnect(componentConnection.object);
        }
        componentConnection.reset();
        controllerConnection.reset();
        if (controller)
            controller->terminate();
        controller.reset();
        processor.reset();
        if (component)
            component->terminate();
        component.reset();
        factory.reset();
        // ModuleExit runs only if ModuleEntry ran and succeeded, and it runs before dlclose, while
        // the module's code is still mapped.
        if (entered)
            if (auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(library, "ModuleExit")))
                exit();
        if (library != nullptr)
            dlclose(library);
    }
};

// Every failure returns early with an error and no plugin. The partly built module is destroyed on
// return, which releases whatever had been created so far.
Vst3Plugin::Loaded Vst3Plugin::load(const std::string& bundle, double sampleRate, int32_t maxBlockSize)
{
    Loaded result;
    auto module = std::make_unique<Module>();
    module->sampleRate = sampleRate;
    module->maxBlockSize = maxBlockSize;

    // uname supplies the machine name, such as x86_64 or aarch64, which names the bundle's
    // architecture folder.
    utsname machine{};
    uname(&machine);
    // The binary is at bundle/Contents/machine-linux/stem.so; for Foo.vst3 on x86_64 that is
    // Foo.vst3/Contents/x86_64-linux/Foo.so.
    const auto stem = bundle.substr(bundle.find_last_of('/') + 1);
    const auto binary = bundle + "/Contents/" + machine.machine + "-linux/" +
                        stem.substr(0, stem.size() - std::strlen(".vst3")) + ".so";
    // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here. RTLD_LOCAL
    // keeps the module's symbols out of the global namespace.
    int flags = RTLD_NOW | RTLD_LOCAL;
#if TARVO_SANITIZED
    // Kept loaded in the sanitized build: what the libraries the module brings
    // keep for their lifetime (the OpenMP runtime under muParser) looks leaked
    // to the leak checker once they are unloaded with it.
    flags |= RTLD_NODELETE;
#endif
    module->library = dlopen(binary.c_str(), flags);
    if (module->library == nullptr)
    {
        result.error = "cannot load " + binary + ": " + dlerror();
        return result;
    }
    // Linux modules are entered before their factory is asked for anything.
    if (auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(module->library, "ModuleEntry")))
    {
        // A module without ModuleEntry is used as it is; entered stays false, so ModuleExit is
        // never called for it.
        if (!entry(module->library))
        {
            result.error = "ModuleEntry failed";
            return result;
        }
        module->entered = true;
    }
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(module->library, "GetPluginFactory"));
    // The assignment inside the condition stores the factory in Module, so it is released even if
    // a later step fails.
    if (getFactory == nullptr || (module->factory.object = getFactory()) == nullptr)
    {
        result.error = "no plug-in factory in " + binary;
        return result;
    }

    // The first audio module class.
    for (int32 i = 0; i < module->factory->countClasses() && !module->component; ++i)
    {
        // Classes are scanned in order, and the loop stops at the first audio effect class whose
        // instance is created; a class that fails to create is skipped.
        PClassInfo info;
        if (module->factory->getClassInfo(i, &info) != kResultOk ||
            std::strcmp(info.category, kVstAudioEffectClass) != 0)
            continue;
        void* created = nullptr;
        if (module->factory->createInstance(info.cid, Vst::IComponent::iid, &created) == kResultOk)
        {
            module->component.object = static_cast<Vst::IComponent*>(created);
            module->name = info.name;
        }
    }
    if (!module->component)
    {
        result.error = "no audio module in " + binary;
        return result;
    }
    // The component is initialised with no host context, and the processor interface is then
    // queried from the same object.
    if (module->component->initialize(nullptr) != kResultOk ||
        !query(module->component.object, module->processor))
    {
        result.error = "the audio module does not start";
        return result;
    }

    // The edit controller, which describes the parameters, from the same
    // object or its own class; connected to the audio module as hosts do.
    if (!query(module->component.object, module->controller))
    {
        // Only a separately created controller gets connected; a component that is its own
        // controller needs no connection.
        TUID controllerId;
        void* created = nullptr;
        if (module->component->getControllerClassId(controllerId) == kResultOk &&
            module->factory->createInstance(controllerId, Vst::IEditController::iid, &created) == kResultOk)
            module->controller.object = static_cast<Vst::IEditController*>(created);
        // If the controller cannot be created or initialised, the load ends. A controller that was
        // created but failed to initialise is still released by Module.
        if (!module->controller || module->controller->initialize(nullptr) != kResultOk)
        {
            result.error = "no edit controller";
            return result;
        }
        if (query(module->component.object, module->componentConnection) &&
            query(module->controller.object, module->controllerConnection))
        {
            module->componentConnection->connect(module->controllerConnection.object);
            module->controllerConnection->connect(module->componentConnection.object);
        }
    }
    // Parameters whose info the controller refuses are skipped, so an index into parameters need
    // not equal the controller's own index.
    for (int32 i = 0; i < module->controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info{};
        if (module->controller->getParameterInfo(i, info) != kResultOk)
            continue;
        module->parameters.push_back(
            {info.id, toUtf8(info.title), toUtf8(info.units), info.stepCount, info.defaultNormalizedValue});
    }

    // Stereo everywhere: A on the main input, B on the side-chain.
    module->inputBuses = module->component->getBusCount(Vst::kAudio, Vst::kInput);
    // At least one audio input bus and one audio output bus are required; numInputBuses reports
    // how many input buses process feeds.
    if (module->inputBuses < 1 || module->component->getBusCount(Vst::kAudio, Vst::kOutput) < 1)
    {
        result.error = "no audio buses";
        return result;
    }
    // Every input bus, however many there are, is asked for stereo, and only one output bus is
    // described.
    std::vector<Vst::SpeakerArrangement> inputs(static_cast<size_t>(module->inputBuses),
                                                Vst::SpeakerArr::kStereo);
    Vst::SpeakerArrangement output = Vst::SpeakerArr::kStereo;
    if (module->processor->setBusArrangements(inputs.data(), module->inputBuses, &output, 1) != kResultOk)
    {
        result.error = "stereo buses refused";
        return result;
    }
    for (int32 bus = 0; bus < module->inputBuses; ++bus)
        module->component->activateBus(Vst::kAudio, Vst::kInput, bus, true);
    module->component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);

    // maxBlockSize is the largest frames value that process may be given; kRealtime matches the
    // mode set in each ProcessData.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate};
    if (module->processor->setupProcessing(setup) != kResultOk)
    {
        result.error = "processing set-up refused";
        return result;
    }

    // The bus buffers point into inputChannels, which must not be resized after this point or
    // those pointers would dangle.
    module->inputBuffers.resize(static_cast<size_t>(module->inputBuses));
    module->inputChannels.resize(static_cast<size_t>(module->inputBuses) * 2);
    for (size_t bus = 0; bus < module->inputBuffers.size(); ++bus)
    {
        module->inputBuffers[bus].numChannels = 2;
        module->inputBuffers[bus].channelBuffers32 = module->inputChannels.data() + bus * 2;
    }
    module->outputBuffer.numChannels = 2;
    module->outputBuffer.channelBuffers32 = module->outputChannels.data();

    // A Module becomes a Vst3Plugin only here, so every Vst3Plugin has passed all of the checks
    // above.
    result.plugin.reset(new Vst3Plugin(std::move(module)));
    return result;
}

Vst3Plugin::Vst3Plugin(std::unique_ptr<Module> module)
    : impl(std::move(module))
{
}

Vst3Plugin::~Vst3Plugin() = default;

const std::string& Vst3Plugin::name() const noexcept
{
    return impl->name;
}

const std::vector<ParameterInfo>& Vst3Plugin::parameters() const noexcept
{
    return impl->parameters;
}

int Vst3Plugin::numInputBuses() const noexcept
{
    return impl->inputBuses;
}

int32_t Vst3Plugin::maxBlockSize() const noexcept
{
    return impl->maxBlockSize;
}

// Linear search by title: the first match wins if titles repeat, and -1 means there is no match.
int Vst3Plugin::findParameter(const std::string& title) const
{
    for (size_t i = 0; i < impl->parameters.size(); ++i)
        if (impl->parameters[i].title == title)
            return static_cast<int>(i);
    return -1;
}

// The index is a position in parameters() and is mapped to the plug-in's own id. An unknown index,
// or a refusal from the controller, gives empty text.
std::string Vst3Plugin::displayText(int index, double normalised) const
{
    if (index < 0 || static_cast<size_t>(index) >= impl->parameters.size())
        return {};
    Vst::String128 text{};
    if (impl->controller->getParamStringByValue(impl->parameters[static_cast<size_t>(index)].id, normalised,
                                                text) != kResultOk)
        return {};
    return toUtf8(text);
}

std::optional<double> Vst3Plugin::valueForText(int index, const std::string& text) const
{
    if (index < 0 || static_cast<size_t>(index) >= impl->parameters.size())
        return std::nullopt;
    Vst::String128 wide{};
    // Each byte becomes one UTF-16 unit, and at most 127 are copied, keeping the final zero that
    // String128 needs. ASCII text such as -6.0 passes through unchanged.
    for (size_t i = 0; i < text.size() && i + 1 < std::size(wide); ++i)
        wide[i] = static_cast<Vst::TChar>(static_cast<unsigned char>(text[i]));
    Vst::ParamValue value = 0.0;
    if (impl->controller->getParamValueByString(impl->parameters[static_cast<size_t>(index)].id, wide,
                                                value) != kResultOk)
        return std::nullopt;
    return value;
}

std::optional<std::vector<uint8_t>> Vst3Plugin::saveState()
{
    // The component writes its state into a fresh stream, and the bytes are copied out before the
    // stream goes away.
    MemoryStream stream;
    if (impl->component->getState(&stream) != kResultOk)
        return std::nullopt;
    return stream.data();
}

bool Vst3Plugin::restoreState(const std::vector<uint8_t>& state)
{
    MemoryStream stream(state);
    if (impl->component->setState(&stream) != kResultOk)
        return false;
    // The component reads the state first; the stream is then rewound so the controller reads the
    // same bytes from the start. The controller's result does not affect the return value.
    stream.rewind();
    impl->controller->setComponentState(&stream);
    return true;
}

// A second call returns true without touching the plug-in. active is set only once setActive has
// succeeded.
bool Vst3Plugin::activate()
{
    if (impl->active)
        return true;
    if (impl->component->setActive(true) != kResultOk)
        return false;
    impl->processor->setProcessing(true);
    impl->active = true;
    return true;
}

// Does nothing unless activate succeeded; otherwise it undoes activate in the reverse order.
void Vst3Plugin::deactivate()
{
    if (!impl->active)
        return;
    impl->processor->setProcessing(false);
    impl->component->setActive(false);
    impl->active = false;
}

// Queues a value for the next process call. Returns false for an unknown index or when
// ParameterChanges is full (16 ids, 16 points each).
bool Vst3Plugin::setParameter(int index, double normalised) noexcept
{
    if (index < 0 || static_cast<size_t>(index) >= impl->parameters.size())
        return false;
    return impl->changes.add(impl->parameters[static_cast<size_t>(index)].id, normalised);
}

// inputs must hold two channel pointers per input bus, A's pair first and then B's; outputs must
// hold two. frames must not exceed the maxBlockSize given to load.
bool Vst3Plugin::process(const float* const* inputs, float* const* outputs, int32_t frames) noexcept
{
    auto& m = *impl;
    for (size_t i = 0; i < m.inputChannels.size(); ++i)
        m.inputChannels[i] = const_cast<float*>(inputs[i]); // the interface has no const input
    m.outputChannels[0] = outputs[0];
    m.outputChannels[1] = outputs[1];

    // The plug-in gets only audio and the queued parameter changes; no events or process context
    // are passed.
    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = m.inputBuses;
    data.numOutputs = 1;
    data.inputs = m.inputBuffers.data();
    data.outputs = &m.outputBuffer;
    data.inputParameterChanges = &m.changes;
    const auto processed = m.processor->process(data) == kResultOk;
    // Changes are cleared whether or not process succeeded, so each queued value is delivered
    // once.
    m.changes.clear();
    return processed;
}
} // namespace tarvo::vst3host

/*
 * Wraps one JACK client as a JUCE audio device with four fixed inputs (A L/R, B L/R) and two
 * outputs; the server, not the caller, sets the rate and block size. The constructor opens the
 * client and registers ports and callbacks. open then activates it with the chosen channels, and
 * start installs a JUCE callback. Each JACK cycle in process clears the outputs, runs a directly
 * set out-of-place processor on every port, or hands the active channels to the callback. stop and
 * setDirectProcessor swap atomics, then wait until any running cycle ends.
 */
#include "JackAudioDevice.h"

#include "JackLibrary.h"
#include "processor/OutOfPlaceProcessor.h"

#include <cerrno>
#include <thread>

namespace cambrel
{
namespace
{
// These also serve as the channel names. connect relies on this order: A's ports at 0 and 1, B's
// at 2 and 3.
const char* const inputNames[JackAudioDevice::numInputs] = {"A L", "A R", "B L", "B R"};
const char* const outputNames[JackAudioDevice::numOutputs] = {"out L", "out R"};

// Set by a test before the cycles it watches; acquire/release atomic.
std::atomic<JackAudioDevice::CycleObserver*> cycleObserver{nullptr};

// Keeps only bits below count, so a mask asking for more channels than the device has is cut to
// its ports.
juce::BigInteger firstBitsOf(const juce::BigInteger& bits, int count)
{
    juce::BigInteger result;
    for (int i = 0; i < count; ++i)
        result.setBit(i, bits[i]);
    return result;
}

// Ascending indices of the set bits below count: bits 0 and 2 give {0, 2}. This is the order in
// which active channels reach the callback.
std::vector<int> indicesOf(const juce::BigInteger& bits, int count)
{
    std::vector<int> indices;
    for (int i = 0; i < count; ++i)
        if (bits[i])
            indices.push_back(i);
    return indices;
}
} // namespace

void JackAudioDevice::setCycleObserver(CycleObserver* observer) noexcept
{
    // The release pairs with the acquire in process, so whatever the caller set up in the observer
    // is visible to the cycle that picks it up.
    cycleObserver.store(observer, std::memory_order_release);
}

JackAudioDevice::JackAudioDevice(const JackLibrary& library, const juce::String& deviceName,
                                 const juce::String& wantedClientName)
    : juce::AudioIODevice(deviceName, JackAudioDeviceType::typeName)
    , jack(library)
    , clientName(wantedClientName)
    , inputBuffers(numInputs, nullptr)
    , outputBuffers(numOutputs, nullptr)
{
    jack_status_t status{};
    // JackNoStartServer: the device only joins a running server. A failed open leaves client null,
    // and the methods below test for that.
    client = jack.clientOpen(wantedClientName.toRawUTF8(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        // The JackServerFailed bit separates no server at all from a server that refused the
        // client.
        lastError = (status & JackServerFailed) != 0 ? "No JACK server is running"
                                                     : "The JACK server refused the client";
        return;
    }
    // JACK may give the client another name than the one asked for, so the name it gave is kept.
    clientName = juce::String::fromUTF8(jack.getClientName(client));
    serverRate = static_cast<double>(jack.getSampleRate(client));
    // Atomic because the buffer-size callback below stores into it from JACK's thread.
    bufferSize.store(static_cast<int>(jack.getBufferSize(client)));

    for (const auto* portName : inputNames)
        inputPorts.push_back(
            jack.portRegister(client, portName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    for (const auto* portName : outputNames)
        outputPorts.push_back(
            jack.portRegister(client, portName, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    // A refused port leaves the client open but sets lastError, which makes open return that
    // error.
    for (auto* port : inputPorts)
        if (port == nullptr)
            lastError = "JACK refused the client's ports";
    for (auto* port : outputPorts)
        if (port == nullptr)
            lastError = "JACK refused the client's ports";

    // Captureless lambdas convert to the plain function pointers JACK takes; this object goes in
    // as the user argument and is cast back.
    jack.setProcessCallback(
        client,
        [](jack_nframes_t frames, void* self)
        { return static_cast<JackAudioDevice*>(self)->process(frames); },
        this);
    jack.setBufferSizeCallback(
        client,
        [](jack_nframes_t frames, void* self)
        {
            // Updates the size reported; a started stream goes on using startedBufferSize.
            static_cast<JackAudioDevice*>(self)->bufferSize.store(static_cast<int>(frames));
            return 0;
        },
        this);
    jack.setXRunCallback(
        client,
        [](void* self)
        {
            // Only a counter, so relaxed ordering does.
            static_cast<JackAudioDevice*>(self)->xruns.fetch_add(1, std::memory_order_relaxed);
            return 0;
        },
        this);
    // Only sets a flag: open refuses and isPlaying reports false once it is set.
    jack.onInfoShutdown(
        client,
        [](jack_status_t, const char*, void* self)
        { static_cast<JackAudioDevice*>(self)->serverGone.store(true); },
        this);
}

JackAudioDevice::~JackAudioDevice()
{
    // close stops the callback and deactivates the client before the client closes, so no cycle
    // runs into this object while it is destroyed.
    close();
    if (client != nullptr)
        jack.clientClose(client);
}

juce::StringArray JackAudioDevice::getOutputChannelNames()
{
    return juce::StringArray(outputNames, numOutputs);
}

juce::StringArray JackAudioDevice::getInputChannelNames()
{
    return juce::StringArray(inputNames, numInputs);
}

juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    if (client == nullptr)
        return {};
    // The server's rate is the only choice offered; the rate open is given is ignored.
    return {serverRate};
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    if (client == nullptr)
        return {};
    return {bufferSize.load()};
}

int JackAudioDevice::getDefaultBufferSize()
{
    return bufferSize.load();
}

juce::String JackAudioDevice::open(const juce::BigInteger& inputChannels,
                                   const juce::BigInteger& outputChannels, double, int)
{
    // Starts from a deactivated client, so the channel vectors below are not rebuilt while a cycle
    // reads them.
    close();
    if (client == nullptr || lastError.isNotEmpty())
        return lastError.isNotEmpty() ? lastError : juce::String("No JACK server is running");
    if (serverGone.load())
        return lastError = "The JACK server has stopped";

    // The server sets the rate and the block size; only the channels are chosen here.
    activeInputs = firstBitsOf(inputChannels, numInputs);
    activeOutputs = firstBitsOf(outputChannels, numOutputs);
    activeInputIndices = indicesOf(activeInputs, numInputs);
    activeOutputIndices = indicesOf(activeOutputs, numOutputs);
    // Sized once here, so each cycle only fills these arrays and never allocates.
    callbackInputs.assign(activeInputIndices.size(), nullptr);
    callbackOutputs.assign(activeOutputIndices.size(), nullptr);

    // Activation starts the cycles, so it comes after the vectors they read are in place.
    if (jack.activate(client) != 0)
        return lastError = "The JACK server did not start the client";
    open_ = true;
    return {};
}

void JackAudioDevice::close()
{
    stop();
    if (open_)
    {
        jack.deactivate(client);
        open_ = false;
    }
}

bool JackAudioDevice::isOpen()
{
    return open_;
}

void JackAudioDevice::start(juce::AudioIODeviceCallback* newCallback)
{
    if (!open_ || newCallback == nullptr)
        return;
    stop();
    // silence is as long as the block at start, and processDirectly passes at most that many
    // frames at once, so a muted input never reads past it.
    startedBufferSize = bufferSize.load();
    silence.assign(static_cast<size_t>(juce::jmax(1, startedBufferSize)), 0.0f);
    // The callback is prepared before it is stored, so no cycle can call it first.
    newCallback->audioDeviceAboutToStart(this);
    callback.store(newCallback);
}

void JackAudioDevice::stop()
{
    // Once the wait returns, no cycle still holds previous, so audioDeviceStopped runs with no
    // audio in flight.
    auto* previous = callback.exchange(nullptr);
    waitForCycleEnd();
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool JackAudioDevice::isPlaying()
{
    return open_ && callback.load() != nullptr && !serverGone.load();
}

juce::String JackAudioDevice::getLastError()
{
    return lastError;
}

int JackAudioDevice::getCurrentBufferSizeSamples()
{
    // While open, the size at start is reported even if the server changed its size since.
    return open_ && startedBufferSize > 0 ? startedBufferSize : bufferSize.load();
}

double JackAudioDevice::getCurrentSampleRate()
{
    return serverRate;
}

void JackAudioDevice::setDirectProcessor(tarvo::OutOfPlaceProcessor* processor,
                                         const std::atomic<bool>* muteInput)
{
    // The mute flag is stored only along with a processor; process reads it only while a processor
    // is set.
    if (processor != nullptr)
        directMute.store(muteInput);
    directProcessor.store(processor);
    // Once this returns, the processor that was replaced is not running in any cycle.
    waitForCycleEnd();
}

void JackAudioDevice::waitForCycleEnd() const noexcept
{
    // The cycle marks itself busy before it reads what was replaced, and this
    // reads the mark after replacing it (both sequentially consistent): a
    // cycle that is not seen here reads the new value.
    while (inCycle.load())
        std::this_thread::yield();
}

juce::StringArray JackAudioDevice::connect(Pair pair, const juce::StringArray& ports)
{
    juce::StringArray problems;
    // Names the pair in the problems returned.
    const auto pairName = pair == Pair::a ? juce::String("A") : pair == Pair::b ? juce::String("B") : "out";
    if (client == nullptr || !open_)
        return {pairName + " is not connected: the JACK client is not running"};
    // Reported, but the first two ports are still connected below.
    if (ports.size() > 2)
        problems.add(pairName + " takes two ports at most: \"" + ports.joinIntoString(",") + "\"");

    // Our ports for the pair: both outputs for out, inputs 0 and 1 for A, 2 and 3 for B.
    const auto ours = pair == Pair::out ? outputPorts.data() : inputPorts.data() + (pair == Pair::a ? 0 : 2);
    // Our inputs take from other clients' outputs, and our outputs feed their inputs.
    const auto wantedFlag = pair == Pair::out ? JackPortIsInput : JackPortIsOutput;
    const auto count = juce::jmin(ports.size(), 2);
    for (int i = 0; i < count; ++i)
    {
        const auto& portName = ports[i];
        auto* other = jack.portByName(client, portName.toRawUTF8());
        if (other == nullptr)
        {
            problems.add("No JACK port is called \"" + portName + "\"; " + pairName +
                         " is not connected to it");
            continue;
        }
        if ((jack.portFlags(other) & wantedFlag) == 0 ||
            juce::String::fromUTF8(jack.portType(other)) != JACK_DEFAULT_AUDIO_TYPE)
        {
            problems.add("\"" + portName + "\" is not an audio " + (pair == Pair::out ? "input" : "output") +
                         "; " + pairName + " is not connected to it");
            continue;
        }
        // One port feeds (or takes) both channels; two go left and right.
        for (int channel = 0; channel < 2; ++channel)
        {
            // With one port it meets both of our channels (one to L and R); with two, port i meets
            // only our channel i.
            if (count == 2 && channel != i)
                continue;
            const auto* ourName = jack.portName(ours[channel]);
            // jack_connect takes the source first, then the destination.
            const auto result = pair == Pair::out ? jack.connect(client, ourName, portName.toRawUTF8())
                                                  : jack.connect(client, portName.toRawUTF8(), ourName);
            // EEXIST means already connected, so connecting again reports nothing.
            if (result != 0 && result != EEXIST)
                problems.add("Could not connect \"" + portName + "\" with \"" +
                             juce::String::fromUTF8(ourName) + "\"");
        }
    }
    return problems;
}

int JackAudioDevice::process(uint32_t numFrames) noexcept
{
    // Loaded once, so cycleBegins and cycleEnds go to the same observer.
    auto* observer = cycleObserver.load(std::memory_order_acquire);
    if (observer != nullptr)
        observer->cycleBegins();
    // Set before callback and directProcessor are read below; see waitForCycleEnd.
    inCycle.store(true);

    const auto frames = static_cast<int>(numFrames);
    // JACK's port buffers hold only for this cycle, so they are fetched every time.
    for (int i = 0; i < numOutputs; ++i)
        outputBuffers[static_cast<size_t>(i)] =
            static_cast<float*>(jack.portGetBuffer(outputPorts[static_cast<size_t>(i)], numFrames));
    for (int i = 0; i < numInputs; ++i)
        inputBuffers[static_cast<size_t>(i)] =
            static_cast<const float*>(jack.portGetBuffer(inputPorts[static_cast<size_t>(i)], numFrames));

    auto* started = callback.load();
    auto* direct = directProcessor.load();
    // Until a callback is started, the output is silence, even with a direct processor set.
    if (started == nullptr)
    {
        for (auto* output : outputBuffers)
            juce::FloatVectorOperations::clear(output, frames);
    }
    else if (direct != nullptr)
    {
        const auto* mute = directMute.load();
        processDirectly(*direct, mute != nullptr && mute->load(std::memory_order_relaxed), frames);
    }
    else
    {
        for (size_t i = 0; i < activeInputIndices.size(); ++i)
            callbackInputs[i] = inputBuffers[static_cast<size_t>(activeInputIndices[i])];
        for (size_t i = 0; i < activeOutputIndices.size(); ++i)
            callbackOutputs[i] = outputBuffers[static_cast<size_t>(activeOutputIndices[i])];
        // The callback never sees inactive outputs, so they are cleared here.
        for (int i = 0; i < numOutputs; ++i)
            if (!activeOutputs[i])
                juce::FloatVectorOperations::clear(outputBuffers[static_cast<size_t>(i)], frames);
        started->audioDeviceIOCallbackWithContext(
            callbackInputs.data(), static_cast<int>(callbackInputs.size()), callbackOutputs.data(),
            static_cast<int>(callbackOutputs.size()), frames, juce::AudioIODeviceCallbackContext{});
    }

    // From here, waitForCycleEnd may return.
    inCycle.store(false);
    if (observer != nullptr)
        observer->cycleEnds();
    // Zero tells JACK the cycle went well and the client stays active.
    return 0;
}

void JackAudioDevice::processDirectly(tarvo::OutOfPlaceProcessor& processor, bool muted,
                                      int numFrames) noexcept
{
    // Chunks of at most the block size at start: a 1024-frame cycle after a start at 256 runs as
    // four passes of 256.
    const auto largest = juce::jmax(1, juce::jmin(startedBufferSize, static_cast<int>(silence.size())));
    for (int done = 0; done < numFrames;)
    {
        const auto n = juce::jmin(numFrames - done, largest);
        const float* inputs[numInputs];
        float* outputs[numOutputs];
        for (int i = 0; i < numInputs; ++i)
            inputs[i] = muted ? silence.data() : inputBuffers[static_cast<size_t>(i)] + done;
        for (int i = 0; i < numOutputs; ++i)
            outputs[i] = outputBuffers[static_cast<size_t>(i)] + done;
        processor.processOutOfPlace(inputs, outputs, n);
        done += n;
    }
}

//==============================================================================
JackAudioDeviceType::JackAudioDeviceType(const juce::String& name)
    : juce::AudioIODeviceType(typeName)
    , clientName(name)
{
}

// Probes by opening a client without starting a server, then closes it at once.
bool JackAudioDeviceType::isServerRunning(const juce::String& clientName)
{
    const auto* jack = JackLibrary::get();
    if (jack == nullptr)
        return false;
    jack_status_t status{};
    auto* probe = jack->clientOpen(clientName.toRawUTF8(), JackNoStartServer, &status);
    if (probe == nullptr)
        return false;
    jack->clientClose(probe);
    return true;
}

void JackAudioDeviceType::scanForDevices()
{
    // Cached: getDeviceNames and getDefaultDeviceIndex read only this.
    serverFound = isServerRunning(clientName);
}

juce::StringArray JackAudioDeviceType::getDeviceNames(bool) const
{
    if (!serverFound)
        return {};
    return {deviceName};
}

int JackAudioDeviceType::getDefaultDeviceIndex(bool) const
{
    return serverFound ? 0 : -1;
}

int JackAudioDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool) const
{
    // Any JackAudioDevice is index 0, the only device listed.
    return dynamic_cast<JackAudioDevice*>(device) != nullptr ? 0 : -1;
}

juce::AudioIODevice* JackAudioDeviceType::createDevice(const juce::String& outputDeviceName,
                                                       const juce::String& inputDeviceName)
{
    const auto* jack = JackLibrary::get();
    // An empty name or the single device name is accepted.
    const auto named = [](const juce::String& name) { return name.isEmpty() || name == deviceName; };
    if (jack == nullptr || !named(outputDeviceName) || !named(inputDeviceName))
        return nullptr;
    // The caller takes ownership of the new device, as JUCE's device types require.
    return new JackAudioDevice(*jack, deviceName, clientName);
}

void addJackDeviceType(juce::AudioDeviceManager& manager, const juce::String& clientName)
{
    // Without the JACK library no type is added.
    if (JackLibrary::get() == nullptr)
        return;
    // JUCE makes its own types only while it has none: ask for them first.
    manager.getAvailableDeviceTypes();
    // Scanned before it is added, so the type lists the device from the start.
    auto type = std::make_unique<JackAudioDeviceType>(clientName);
    type->scanForDevices();
    manager.addAudioDeviceType(std::move(type));
}
} // namespace cambrel

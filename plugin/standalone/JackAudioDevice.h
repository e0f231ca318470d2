#pragma once

#include <atomic>
#include <juce_audio_devices/juce_audio_devices.h>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace tarvo
{
class OutOfPlaceProcessor;
}

namespace cambrel
{
struct JackLibrary;

/** The standalone program as a client of a JACK server (or of PipeWire's
    JACK layer): four inputs of its own, "A L", "A R", "B L" and "B R", and two
    outputs, "out L" and "out R", connected to nothing until asked. The
    server sets the sample rate and the block size. The client is opened when
    the device is made and activated when it is opened; when the server goes
    away the device stays open and silent, and says so. */
class JackAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr int numInputs = 4;
    static constexpr int numOutputs = 2;

    /** Which of the program's stereo pairs a connection is for. */
    enum class Pair
    {
        a,
        b,
        out
    };

    /** Told on JACK's process thread when a cycle's work begins and ends, for
        a test that watches it. Both calls must not allocate or lock. */
    struct CycleObserver
    {
        virtual ~CycleObserver() = default;
        virtual void cycleBegins() noexcept = 0;
        virtual void cycleEnds() noexcept = 0;
    };
    /** One observer per process, or none; it must outlive the cycles that call it. */
    static void setCycleObserver(CycleObserver* observer) noexcept;

    JackAudioDevice(const JackLibrary& jack, const juce::String& deviceName, const juce::String& clientName);
    ~JackAudioDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    juce::String open(const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                      double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start(juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return xruns.load(std::memory_order_relaxed); }

    /** The name the server gave the client: the program's name, or that with a number when it is taken. */
    juce::String getClientName() const { return clientName; }
    /** True once the server has gone (stopped, crashed, or dropped the client). */
    bool hasServerGone() const noexcept { return serverGone.load(); }

    /** Connects a pair to other clients' ports, given by their full JACK
        names: the first port to the left channel and the second to the right,
        or one port to both. Needs an open device. What could not be done, one
        sentence each (an unknown port, a port of the wrong direction). */
    juce::StringArray connect(Pair pair, const juce::StringArray& ports);

    /** While set, each cycle is processed straight from JACK's buffers into
        JACK's buffers by this processor, with all four inputs and both
        outputs, in blocks of at most the size the device started with (the
        size the processor was prepared for by the started callback), and
        with silence in place of the inputs while muteInput is true. No lock
        and no allocation lies on that path; the started callback is then only
        told when the device starts and stops. Message thread; the processor
        and the flag must outlive the setting, which returns once no cycle
        uses the previous one. */
    void setDirectProcessor(tarvo::OutOfPlaceProcessor* processor, const std::atomic<bool>* muteInput);

private:
    int process(uint32_t numFrames) noexcept;
    void processDirectly(tarvo::OutOfPlaceProcessor& processor, bool muted, int numFrames) noexcept;
    /** Returns once JACK's thread is not in a cycle that may have read what was just replaced. */
    void waitForCycleEnd() const noexcept;

    const JackLibrary& jack;
    jack_client_t* client = nullptr;
    juce::String clientName;
    juce::String lastError;
    double serverRate = 0.0; // the server's; JACK does not change it while the client lives
    std::vector<jack_port_t*> inputPorts;
    std::vector<jack_port_t*> outputPorts;
    // Set while closed, read by JACK's thread only between jack_activate and jack_deactivate.
    juce::BigInteger activeInputs, activeOutputs;
    std::vector<int> activeInputIndices, activeOutputIndices;
    std::vector<const float*> inputBuffers;   // JACK's thread only
    std::vector<float*> outputBuffers;        // JACK's thread only
    std::vector<const float*> callbackInputs; // JACK's thread only
    std::vector<float*> callbackOutputs;      // JACK's thread only
    std::vector<float> silence;               // read-only while open
    bool open_ = false;                       // message thread
    int startedBufferSize = 0;                // written before the callback is published

    // Published to JACK's thread with seq_cst stores; a cycle marks itself busy before reading them.
    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    std::atomic<tarvo::OutOfPlaceProcessor*> directProcessor{nullptr};
    std::atomic<const std::atomic<bool>*> directMute{nullptr};
    std::atomic<bool> inCycle{false};
    std::atomic<bool> serverGone{false}; // set by JACK's shutdown thread
    std::atomic<int> xruns{0};
    std::atomic<int> bufferSize{0}; // the server's, updated by JACK's callback

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JackAudioDevice)
};

/** "JACK" in the device settings: one device, the running server; none when
    no server runs or no JACK library is installed. Never starts a server. */
class JackAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "JACK";
    static constexpr const char* deviceName = "JACK";

    explicit JackAudioDeviceType(const juce::String& clientName);

    /** True when a JACK server answers a client now (JACK_DEFAULT_SERVER names another than the default). */
    static bool isServerRunning(const juce::String& clientName);

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames = false) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override;

private:
    juce::String clientName;
    bool serverFound = false;
};

/** Adds "JACK" to a device manager's types, after the platform's own (ALSA). */
void addJackDeviceType(juce::AudioDeviceManager& manager, const juce::String& clientName);
} // namespace cambrel

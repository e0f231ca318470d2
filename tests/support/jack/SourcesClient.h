#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace cambrel::test
{
/** The test's own JACK client "sources": plays a known value on each of four
    outputs (A's left and right, B's left and right), or a sine of that
    amplitude where a frequency is given, and records what reaches its two
    inputs, every frame from activation on, up to a fixed length. */
class SourcesClient
{
public:
    static constexpr const char* clientName = "sources";
    /** A's and B's channels, and the recorder's inputs. */
    static constexpr std::array<const char*, 4> outputNames{"a_left", "a_right", "b_left", "b_right"};
    static constexpr std::array<const char*, 2> inputNames{"rec_left", "rec_right"};

    SourcesClient(const std::string& server, std::array<float, 4> values, size_t framesToRecord,
                  std::array<double, 4> frequencies = {});
    ~SourcesClient();
    SourcesClient(const SourcesClient&) = delete;
    SourcesClient& operator=(const SourcesClient&) = delete;

    bool isRunning() const noexcept { return client != nullptr; }
    /** Why it is not running; empty when it runs. */
    const std::string& error() const noexcept { return failure; }
    jack_client_t* handle() const noexcept { return client; }
    static std::string portName(const char* shortName) { return std::string(clientName) + ":" + shortName; }

    /** Connects two ports of the server, waiting up to the time for a client that has registered its ports
        but is not active yet: JACK refuses connections to such a client. True once connected. */
    bool connect(const std::string& from, const std::string& to, int milliseconds = 20000) const;

    /** Cycles the server reported as missed (xruns) since activation: a late client, not a fault of what
        was recorded, however it sounds. */
    int xruns() const noexcept { return missedCycles.load(std::memory_order_acquire); }

    /** Frames recorded so far; each of them may be read. */
    size_t recordedFrames() const noexcept { return recorded.load(std::memory_order_acquire); }
    float recordedSample(int channel, size_t frame) const { return recording[channel][frame]; }
    /** True when the last count recorded frames all hold these values (within a float's rounding). */
    bool lastFramesHold(size_t count, float left, float right) const;

private:
    int process(unsigned numFrames) noexcept;

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, 4> outputs{};
    std::array<jack_port_t*, 2> inputs{};
    const std::array<float, 4> values;
    std::array<double, 4> phaseSteps{};          // radians per frame; 0 plays the value itself
    uint64_t framesPlayed = 0;                   // JACK's thread only
    std::array<std::vector<float>, 2> recording; // written by JACK's thread up to `recorded`
    std::atomic<size_t> recorded{0};
    std::atomic<int> missedCycles{0}; // counted on JACK's notification thread
    std::string failure;
};

/** Equal within what a float product may round to. */
bool nearlyEqual(float a, float b);
} // namespace cambrel::test

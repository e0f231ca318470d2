/*
 * Opens a JACK client with four output and two input ports. On JACK's process thread it fills each
 * output with a constant or a sine and copies the inputs into recording buffers allocated up
 * front. The process thread publishes the recorded count with a release store and readers load it
 * with acquire, so every frame below that count is complete. The xrun callback counts missed
 * cycles; connect retries jack_connect until it succeeds, and lastFramesHold checks the tail of
 * the recording.
 */
#include "support/jack/SourcesClient.h"

#include "support/WaitFor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <jack/jack.h>

namespace cambrel::test
{
namespace
{
std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}
} // namespace

bool nearlyEqual(float a, float b)
{
    // Absolute 1e-6 plus 1e-5 relative to b: for b = 0.5, a may differ from it by up to 6e-6.
    return std::abs(a - b) <= 1.0e-6f + 1.0e-5f * std::abs(b);
}

SourcesClient::SourcesClient(const std::string& server, std::array<float, 4> sourceValues,
                             size_t framesToRecord, std::array<double, 4> frequencies)
    : values(sourceValues)
{
    for (size_t i = 0; i < frequencies.size(); ++i)
        phaseSteps[i] = 2.0 * M_PI * frequencies[i] / 48000.0;
    // Allocated before activation, so process never allocates on JACK's thread.
    for (auto& channel : recording)
        channel.assign(framesToRecord, 0.0f);
    jack_status_t status{};
    client = jack_client_open(
        clientName, static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName),
        &status, server.c_str());
    if (client == nullptr)
    {
        failure = "jack_client_open failed, status 0x" + hex(status);
        return;
    }
    for (size_t i = 0; i < outputs.size(); ++i)
        outputs[i] = jack_port_register(client, outputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = jack_port_register(client, inputNames[i], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Set before jack_activate; the callback gets this, so the client is closed in the destructor
    // before the members it uses go away.
    jack_set_process_callback(
        client,
        [](jack_nframes_t frames, void* self) { return static_cast<SourcesClient*>(self)->process(frames); },
        this);
    jack_set_xrun_callback(
        client,
        [](void* self)
        {
            static_cast<SourcesClient*>(self)->missedCycles.fetch_add(1, std::memory_order_release);
            return 0;
        },
        this);
    const bool registered =
        std::all_of(outputs.begin(), outputs.end(), [](auto* p) { return p != nullptr; }) &&
        std::all_of(inputs.begin(), inputs.end(), [](auto* p) { return p != nullptr; });
    // On failure the client is closed and nulled, so isRunning is false and the destructor does
    // not close it again.
    if (!registered || jack_activate(client) != 0)
    {
        failure = registered ? "jack_activate failed" : "a port could not be registered";
        jack_client_close(client);
        client = nullptr;
    }
}

SourcesClient::~SourcesClient()
{
    if (client != nullptr)
        jack_client_close(client);
}

int SourcesClient::process(unsigned numFrames) noexcept
{
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(outputs[i], numFrames));
        if (phaseSteps[i] == 0.0)
            std::fill_n(out, numFrames, values[i]);
        else
            for (unsigned n = 0; n < numFrames; ++n)
                out[n] = values[i] *
                         static_cast<float>(std::sin(phaseSteps[i] * static_cast<double>(framesPlayed + n)));
    }
    framesPlayed += numFrames;

    const auto done = recorded.load(std::memory_order_relaxed);
    // Clamped to the room left: with 1000 frames, 896 done and a cycle of 256, n is 104; once the
    // buffer is full, n is 0 and nothing more is recorded.
    const auto n = std::min<size_t>(numFrames, recording[0].size() - done);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(inputs[i], numFrames));
        std::copy_n(in, n, recording[i].begin() + static_cast<std::ptrdiff_t>(done));
    }
    // Release after the copies, matching the acquire in recordedFrames.
    recorded.store(done + n, std::memory_order_release);
    return 0;
}

bool SourcesClient::connect(const std::string& from, const std::string& to, int milliseconds) const
{
    return tarvo::test::waitFor(
        [&]
        {
            const int result = jack_connect(client, from.c_str(), to.c_str());
            // EEXIST means the ports are already connected, which counts as done.
            return result == 0 || result == EEXIST;
        },
        std::chrono::milliseconds(milliseconds), std::chrono::milliseconds(25));
}

bool SourcesClient::lastFramesHold(size_t count, float left, float right) const
{
    const auto end = recordedFrames();
    // With fewer frames than count the answer is false; a count of 0 gives true.
    if (end < count)
        return false;
    for (auto frame = end - count; frame < end; ++frame)
        if (!nearlyEqual(recording[0][frame], left) || !nearlyEqual(recording[1][frame], right))
            return false;
    return true;
}
} // namespace cambrel::test

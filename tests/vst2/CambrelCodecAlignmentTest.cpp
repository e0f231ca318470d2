// The case that alignment is for: B is A through a lossy codec (Debian's
// ffmpeg with LAME's MP3 and Opus), which moves it in time. The offset the
// plug-in holds A back by must be the codec's delay as the test's own
// cross-correlation finds it.

#include "AlignmentSignals.h"
#include "CambrelHost.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

using namespace cambrel::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 733;

bool writeWav(const juce::File& file, const std::vector<Channel>& stereo)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        juce::WavAudioFormat().createWriterFor(stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const float* channels[] = {stereo[0].data(), stereo[1].data()};
    return writer->writeFromFloatArrays(channels, 2, static_cast<int>(stereo[0].size()));
}

/** The first `frames` frames of a decoded file (silence past its end); empty when unreadable. */
std::vector<Channel> readWav(const juce::File& file, size_t frames)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels < 2)
        return {};
    juce::AudioBuffer<float> buffer(2, static_cast<int>(frames));
    buffer.clear();
    reader->read(
        &buffer, 0,
        static_cast<int>(std::min<juce::int64>(reader->lengthInSamples, static_cast<juce::int64>(frames))), 0,
        true, true);
    return {Channel(buffer.getReadPointer(0), buffer.getReadPointer(0) + frames),
            Channel(buffer.getReadPointer(1), buffer.getReadPointer(1) + frames)};
}

/** The lag (B later by it) of the largest cross-correlation of the mono sums over 2 s from 3 s on. */
int correlationLag(const std::vector<Channel>& a, const std::vector<Channel>& b, int maxLag)
{
    const auto from = static_cast<size_t>(3 * rate);
    const auto length = static_cast<size_t>(2 * rate);
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + length; ++i)
        {
            const auto j = static_cast<size_t>(static_cast<long>(i) + lag);
            const double monoA = static_cast<double>(a[0][i]) + static_cast<double>(a[1][i]);
            const double monoB = static_cast<double>(b[0][j]) + static_cast<double>(b[1][j]);
            sum += monoA * monoB;
        }
        if (sum > bestValue)
            bestValue = sum, best = lag;
    }
    return best;
}

/** Renders with Align on, playing A, and finds by how much the output holds A back (-1: it is not A moved).
 */
int offsetHeardInTheOutput(const std::vector<Channel>& a, const std::vector<Channel>& b, double* nullDepth)
{
    std::vector<Channel> in{a[0], a[1], b[0], b[1]};
    std::vector<Channel> out[2];
    for (const bool delta : {false, true})
    {
        auto effect = loadCambrel(rate, blockSize);
        if (effect == nullptr)
            return -1;
        effect->setParameter(3, 1.0f);
        effect->setParameter(4, delta ? 1.0f : 0.0f);
        EXPECT_TRUE(effect->resume());
        effect->setOfflineRendering(true);
        auto& rendered = out[delta ? 1 : 0];
        rendered.assign(2, Channel(a[0].size()));
        const auto total = static_cast<int>(a[0].size());
        for (int at = 0; at < total; at += blockSize)
        {
            const int n = std::min(blockSize, total - at);
            const float* ins[] = {in[0].data() + at, in[1].data() + at, in[2].data() + at, in[3].data() + at};
            float* outs[] = {rendered[0].data() + at, rendered[1].data() + at};
            effect->process(ins, 4, outs, 2, n);
        }
    }
    const auto from = static_cast<size_t>(6 * rate);
    *nullDepth = decibels(energy(out[1], from) / energy(a, from));
    for (int d = 0; d < 5000; ++d)
    {
        bool same = true;
        for (size_t i = from; i < from + 2000 && same; ++i)
            same = out[0][0][i] == a[0][i - static_cast<size_t>(d)];
        if (same)
            return d;
    }
    return -1;
}

TEST(CambrelCodecAlignment, TheOffsetFoundIsTheCodecsDelay)
{
    if (tarvo::test::runProgram({"ffmpeg", "-version"}, 60).exitCode != 0)
        GTEST_SKIP() << "ffmpeg is not installed (scripts/install-deps installs it)";
    const auto folder = juce::File::createTempFile("cambrel-codec");
    ASSERT_TRUE(folder.createDirectory());
    const auto frames = static_cast<size_t>(10 * rate);
    const auto a = musicLike(static_cast<int>(frames), rate, 31);
    const auto source = folder.getChildFile("a.wav");
    ASSERT_TRUE(writeWav(source, a));

    const struct
    {
        const char* name;
        juce::StringArray encode; // options between the input and the encoded file
        const char* encoded;
        int movedLater; // the decoded copy is moved this much more, as an import made late
    } codecs[] = {
        // Without its gapless header the MP3 keeps the encoder's and decoder's delay.
        {"MP3 (LAME, 128 kbit/s)", {"-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"}, "b.mp3", 0},
        {"Opus (128 kbit/s)", {"-c:a", "libopus", "-b:a", "128k"}, "b.opus", 700}};
    for (const auto& codec : codecs)
    {
        SCOPED_TRACE(codec.name);
        const auto encoded = folder.getChildFile(codec.encoded);
        juce::StringArray encode{
            "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source.getFullPathName()};
        encode.addArray(codec.encode);
        encode.add(encoded.getFullPathName());
        const auto encoding = tarvo::test::runProgram(encode, 120);
        ASSERT_EQ(encoding.exitCode, 0) << encoding.output;
        const auto decoded = folder.getChildFile("decoded.wav");
        const auto decoding = tarvo::test::runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i",
                                                       encoded.getFullPathName(), "-ar", "48000", "-c:a",
                                                       "pcm_f32le", decoded.getFullPathName()},
                                                      120);
        ASSERT_EQ(decoding.exitCode, 0) << decoding.output;
        auto b = readWav(decoded, frames);
        ASSERT_EQ(b.size(), 2u);
        for (auto& channel : b)
            channel = moved(channel, codec.movedLater, 1.0f);

        const auto expected = correlationLag(a, b, 4000);
        double nullDepth = 0.0;
        const auto found = offsetHeardInTheOutput(a, b, &nullDepth);
        EXPECT_EQ(found, expected);
        std::printf("%s: delay %d samples, null %.1f dB\n", codec.name, expected, nullDepth);
        EXPECT_LT(nullDepth, -10.0) << "the null of an aligned lossy copy";
    }
    folder.deleteRecursively();
}
} // namespace

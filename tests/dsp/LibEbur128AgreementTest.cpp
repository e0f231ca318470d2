// The meter against libebur128 on the same signals: momentary and
// short-term at every 100 ms step, integrated and true peak at the end.

#include "Ebur128Peer.h"
#include "LoudnessSignals.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace
{
using namespace tarvo::dsp;
using namespace tarvo::dsp::test;

struct AgreementCase
{
    const char* name;
    std::function<StereoSignal(double rate)> make;
};

// Named in the test's description rather than dumped as bytes.
void PrintTo(const AgreementCase& c, std::ostream* out)
{
    *out << c.name;
}

const AgreementCase agreementCases[] = {
    {"Sine23dBFS",
     [](double rate) {
         return toneSegments(rate, {{-23.0, 10.0}});
     }},
    {"Sine33dBFS",
     [](double rate) {
         return toneSegments(rate, {{-33.0, 10.0}});
     }},
    {"GatingQuietLoudQuiet",
     [](double rate) {
         return toneSegments(rate, {{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}});
     }},
    {"GatingAbsoluteAndRelative",
     [](double rate) {
         return toneSegments(rate,
                             {{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}});
     }},
    {"GatingTwoLevels",
     [](double rate) {
         return toneSegments(rate, {{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}});
     }},
    {"ShortTermOfAlternatingLevels",
     [](double rate) {
         return toneSegments(rate, {{-20.0, 1.34}, {-30.0, 1.66}}, 5);
     }},
    {"MomentaryOfAlternatingLevels",
     [](double rate) {
         return toneSegments(rate, {{-20.0, 0.18}, {-30.0, 0.22}}, 20);
     }},
    {"VariedMaterial1", [](double rate) { return variedMaterial(rate, 1, 6.0); }},
    {"VariedMaterial2", [](double rate) { return variedMaterial(rate, 2, 6.0); }},
    {"VariedMaterial3", [](double rate) { return variedMaterial(rate, 3, 6.0); }},
};

class AgreesWithLibEbur128 : public testing::TestWithParam<std::tuple<AgreementCase, double>>
{
};

TEST_P(AgreesWithLibEbur128, WithinAFewHundredthsOfALoudnessUnit)
{
    const auto& [c, rate] = GetParam();
    const auto a = c.make(rate);
    // B is other material, so that a mix-up of the lanes shows.
    const auto b = variedMaterial(rate, 11, static_cast<double>(a.frames()) / rate + 1.0);
    const auto ours = measure(rate, a, b);

    const StereoSignal* signals[2] = {&a, &b};
    // Without the histogram, libebur128 keeps every block: its integrated
    // value is then exact, not rounded to its histogram's bins.
    const int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK;
    const auto step = static_cast<size_t>(std::lround(rate / 10.0));
    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE(s == 0 ? "A" : "B");
        Ebur128Peer peer(rate, mode);
        ASSERT_TRUE(peer.valid());
        const auto& signal = *signals[s];
        double largestM = 0.0, largestS = 0.0;
        const auto& steps = ours.steps[s];
        for (size_t k = 0; k < steps.size(); ++k)
        {
            peer.add(signal.left.data() + k * step, signal.right.data() + k * step, step);
            // From the fourth step the momentary window is full, from the 30th the short-term one.
            const auto apart = [](float mine, double theirs)
            {
                return std::isinf(mine) && static_cast<double>(mine) == theirs
                           ? 0.0
                           : std::fabs(static_cast<double>(mine) - theirs);
            };
            if (k >= 3)
                largestM = std::max(largestM, apart(steps[k].momentary, peer.momentary()));
            if (k >= 29)
                largestS = std::max(largestS, apart(steps[k].shortTerm, peer.shortTerm()));
        }
        const double truePeakApart = std::fabs(static_cast<double>(ours.end[s].truePeak) - peer.truePeak());
        std::printf("%s %s: M %.4f S %.4f I %.4f TP %.4f\n", rateName(rate).c_str(), s == 0 ? "A" : "B",
                    largestM, largestS,
                    std::fabs(static_cast<double>(ours.end[s].integrated) - peer.integrated()),
                    truePeakApart);
        EXPECT_LE(largestM, 0.05);
        EXPECT_LE(largestS, 0.05);
        EXPECT_NEAR(ours.end[s].integrated, peer.integrated(), 0.05);
        // libebur128 oversamples only 2x from 96 kHz on, which misses peaks
        // that 4x finds: there the sines of the conformance test, whose peak
        // is known in closed form, stand in for it.
        if (rate < 96000.0)
        {
            EXPECT_NEAR(ours.end[s].truePeak, peer.truePeak(), 0.1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, AgreesWithLibEbur128,
                         testing::Combine(testing::ValuesIn(agreementCases),
                                          testing::Values(44100.0, 48000.0, 96000.0)),
                         [](const auto& paramInfo) {
                             return std::string(std::get<0>(paramInfo.param).name) + "At" +
                                    rateName(std::get<1>(paramInfo.param));
                         });
} // namespace

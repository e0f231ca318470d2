#pragma once

#include "Vst3Plugin.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace cambrel::test
{
using tarvo::vst3host::Vst3Plugin;

/** The built Cambrel.vst3 in our VST3 host, failing the test if it does not load. */
inline std::unique_ptr<Vst3Plugin> loadCambrelVst3(double sampleRate = 48000.0, int32_t blockSize = 512)
{
    auto loaded = Vst3Plugin::load(CAMBREL_VST3_BUNDLE, sampleRate, blockSize);
    EXPECT_NE(loaded.plugin, nullptr) << loaded.error;
    return std::move(loaded.plugin);
}

/** "level" as the host's normalised value: ((v + 100) / 106) to the 5th power. */
inline double normalisedLevel(double decibels)
{
    return std::pow((decibels + 100.0) / 106.0, 5.0);
}
} // namespace cambrel::test

#pragma once

#include "Lv2Plugin.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace cambrel::test
{
using tarvo::lv2host::Lv2Plugin;

/** Points lilv at the built bundle alone. */
inline void useBuiltLv2Bundle()
{
    setenv("LV2_PATH", CAMBREL_LV2_FOLDER, 1);
}

/** The built Cambrel.lv2 in our lilv host, failing the test if it does not load. */
inline std::unique_ptr<Lv2Plugin> loadCambrelLv2(double sampleRate = 48000.0, uint32_t blockSize = 512)
{
    useBuiltLv2Bundle();
    auto loaded = Lv2Plugin::load(CAMBREL_LV2_URI, sampleRate, blockSize);
    EXPECT_NE(loaded.plugin, nullptr) << loaded.error;
    return std::move(loaded.plugin);
}

/** Runs one short silent block: delivers queued messages and lets the plug-in report its values. */
inline void runOneBlock(Lv2Plugin& plugin)
{
    std::vector<float> silence(64, 0.0f);
    std::vector<float> left(64), right(64);
    const float* ins[] = {silence.data(), silence.data(), silence.data(), silence.data()};
    float* outs[] = {left.data(), right.data()};
    plugin.process(ins, outs, 64);
}
} // namespace cambrel::test

#pragma once

#include "Lv2Plugin.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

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
} // namespace cambrel::test

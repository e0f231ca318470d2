#pragma once

#include "HostedEffect.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tarvo::vst2host::test
{
/** Loads a fixture module, failing the test when the host refuses it. */
inline std::unique_ptr<HostedEffect> loadFixture(const std::string& path, const LoadOptions& options = {})
{
    auto loaded = HostedEffect::load(path, options);
    EXPECT_NE(loaded.effect, nullptr) << loaded.error;
    return std::move(loaded.effect);
}

/** Asks the fixture one of its test questions through vendorSpecific. */
inline intptr_t askFixture(HostedEffect& effect, const char (&command)[5], void* ptr = nullptr)
{
    return effect.dispatch(vst2::PluginOpcode::vendorSpecific,
                           vst2::fourCharCode(command[0], command[1], command[2], command[3]), 0, ptr);
}
} // namespace tarvo::vst2host::test

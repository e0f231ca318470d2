#pragma once

#include <filesystem>

namespace tarvo::test
{
/** The temporary folder that HOME and XDG_CONFIG_HOME point at during the tests. */
const std::filesystem::path& temporaryHome();

/** True in a Windows build that runs under Wine; false elsewhere. */
bool runsUnderWine();
} // namespace tarvo::test

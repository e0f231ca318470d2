#pragma once

#include <filesystem>

namespace tarvo::test
{
/** The temporary folder that HOME and XDG_CONFIG_HOME point at during the tests. */
const std::filesystem::path& temporaryHome();
} // namespace tarvo::test

#pragma once

#include <string>

namespace tarvo::vst2host
{
/** UTF-8 text as the UTF-16 that Windows' wide calls take (Windows only). */
std::wstring widen(const std::string& text);
} // namespace tarvo::vst2host

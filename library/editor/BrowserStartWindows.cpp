// The Windows half of starting the browser: the shell opens the address with
// the user's default browser. No command interpreter sees the address.

#include "editor/BrowserStart.h"

#include <windows.h>

namespace tarvo
{
bool startDefaultBrowser(const juce::String& address)
{
    const auto result =
        ::ShellExecuteW(nullptr, L"open", address.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
} // namespace tarvo

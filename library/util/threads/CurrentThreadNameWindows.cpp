#include "util/threads/CurrentThreadName.h"

#include <windows.h>

namespace tarvo
{
void nameCurrentThread(const juce::String& name)
{
    // Looked up at run time: systems before Windows 10 lack the call.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto setDescription = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (setDescription != nullptr)
        setDescription(::GetCurrentThread(), name.toWideCharPointer());
}
} // namespace tarvo

#include "gui/ComponentClassName.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define TARVO_HAS_DEMANGLER 1
#endif

namespace tarvo
{
namespace
{
juce::String readableTypeName(const char* name)
{
#if TARVO_HAS_DEMANGLER
    // GCC and clang give mangled names; the demangler's text is malloc'ed.
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled != nullptr)
        return juce::String(demangled.get());
#endif
    // Compilers without a demangler give the readable name already.
    return juce::String(name);
}
} // namespace

juce::String componentClassName(const juce::Component& component)
{
    auto name = readableTypeName(typeid(component).name());
    for (const char* prefix : {"class ", "struct "})
        if (name.startsWith(prefix))
            return name.substring(static_cast<int>(std::strlen(prefix)));
    return name;
}
} // namespace tarvo

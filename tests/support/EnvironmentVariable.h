#pragma once

#include <string>

namespace tarvo::test
{
/** Sets a variable of this process's environment, replacing its value (on
    Windows an empty value removes it). */
void setEnvironmentVariable(const std::string& name, const std::string& value);

/** Removes a variable from this process's environment; nothing when it is not set. */
void unsetEnvironmentVariable(const std::string& name);

/** Points the local test servers' clients straight at 127.0.0.1, whatever
    proxy the machine (or, under Wine, the prefix) is set up with. */
void bypassProxyForLocalServers();
} // namespace tarvo::test

#include "EnvironmentVariable.h"

#include <cstdlib>

namespace tarvo::test
{
#ifdef _WIN32
// The C library keeps the process's environment block in step, so the
// system's GetEnvironmentVariable sees the change too. Windows has no empty
// variables: an empty value removes it, which readers take as unset anyway.
void setEnvironmentVariable(const std::string& name, const std::string& value)
{
    _putenv_s(name.c_str(), value.c_str());
}

void unsetEnvironmentVariable(const std::string& name)
{
    _putenv_s(name.c_str(), "");
}
#else
void setEnvironmentVariable(const std::string& name, const std::string& value)
{
    setenv(name.c_str(), value.c_str(), 1);
}

void unsetEnvironmentVariable(const std::string& name)
{
    unsetenv(name.c_str());
}
#endif

void bypassProxyForLocalServers()
{
    setEnvironmentVariable("NO_PROXY", "127.0.0.1");
    setEnvironmentVariable("no_proxy", "127.0.0.1");
}
} // namespace tarvo::test

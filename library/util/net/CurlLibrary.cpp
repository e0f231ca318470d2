#include "util/net/CurlLibrary.h"

#include <curl/curl.h>
#include <dlfcn.h>

namespace tarvo
{
namespace
{
/** Keeps libcurl loaded until the process ends, even once the module that
    uses it (a plug-in) is unloaded: a name lookup that a transfer left behind
    still runs in libcurl's code on a thread of its own. */
void keepLibraryLoaded()
{
    Dl_info library{};
    if (dladdr(reinterpret_cast<void*>(&curl_easy_init), &library) != 0 && library.dli_fname != nullptr)
        // The handle is never closed: NODELETE holds the library for good.
        dlopen(library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

bool start()
{
    keepLibraryLoaded();
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}
} // namespace

bool initialiseCurl()
{
    // A function-local static: the language runs its initialiser exactly
    // once and makes concurrent first callers wait for it.
    static const bool started = start();
    return started;
}
} // namespace tarvo

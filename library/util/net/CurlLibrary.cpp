#include "util/net/CurlLibrary.h"

#include <curl/curl.h>

namespace tarvo
{
bool initialiseCurl()
{
    // A function-local static: the language runs its initialiser exactly
    // once and makes concurrent first callers wait for it.
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return started;
}
} // namespace tarvo

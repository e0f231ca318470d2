// Arbitrary bytes as the news feed's answer. Besides surviving them, the
// article the check would announce must be an address the browser launcher
// opens, and one the list of read articles can hold (no "|").

#include "notices/NewsFeed.h"
#include "util/net/WebAddress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto link = tarvo::readNewsFeed(data, size);
    if (link.isNotEmpty() && (tarvo::webAddressFrom(link) != link || link.containsChar('|')))
    {
        std::fprintf(stderr, "announced an article the browser would not open: '%s'\n", link.toRawUTF8());
        std::abort();
    }
    return 0;
}

// Arbitrary bytes as the version feed's answer. Besides surviving them, what
// the check would announce must be an address the browser launcher opens.

#include "notices/UpdateFeed.h"
#include "util/net/WebAddress.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const tarvo::ProductInfo product{"Cambrel", "Velquist", "1.0.0", 0x10000};
    const auto answer = tarvo::readUpdateFeed(data, size, product);

    const auto& address = answer.newerVersionAddress;
    if (address.isNotEmpty() && (!answer.answered || tarvo::webAddressFrom(address) != address))
    {
        std::fprintf(stderr, "announced an address the browser would not open: '%s'\n", address.toRawUTF8());
        std::abort();
    }
    return 0;
}

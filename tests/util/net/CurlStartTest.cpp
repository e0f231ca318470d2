// libcurl's global start-up runs once for the process, before any transfer
// handle exists, however many requests begin at the same time. Older libcurl
// does it implicitly in the first handle otherwise, unsafely across threads.

#include "support/EnvironmentVariable.h"
#include "support/LocalHttpServer.h"
#include "util/net/HttpTransfer.h"

#include <atomic>
#include <cstdlib>
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> globalStarts{0};
std::atomic<bool> handleBeforeStart{false};
} // namespace

// This executable's own definitions come before libcurl's: they record each
// call and hand it on.
extern "C" CURLcode curl_global_init(long flags)
{
    ++globalStarts;
    using Start = CURLcode (*)(long);
    static const auto real = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "curl_global_init"));
    return real(flags);
}

extern "C" CURL* curl_easy_init()
{
    if (globalStarts == 0)
        handleBeforeStart = true;
    using Init = CURL* (*)();
    static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "curl_easy_init"));
    return real();
}

extern "C" CURLM* curl_multi_init()
{
    if (globalStarts == 0)
        handleBeforeStart = true;
    using Init = CURLM* (*)();
    static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "curl_multi_init"));
    return real();
}

namespace
{
TEST(CurlStart, RunsOnceBeforeTheFirstHandleWhenRequestsBeginTogether)
{
    tarvo::test::bypassProxyForLocalServers();
    tarvo::test::LocalHttpServer server;
    server.setAnswer("/feed/", {200, "<rss/>"});
    const auto address = juce::String(server.baseAddress() + "/feed/");

    std::atomic<int> ready{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < 4; ++i)
        requests.emplace_back(
            [&]
            {
                ++ready;
                while (ready < 4)
                    std::this_thread::yield();
                tarvo::HttpTransfer transfer({address});
                EXPECT_TRUE(transfer.connect());
                EXPECT_EQ(transfer.getStatusCode(), 200);
            });
    for (auto& request : requests)
        request.join();

    EXPECT_EQ(globalStarts, 1);
    EXPECT_FALSE(handleBeforeStart);
}
} // namespace

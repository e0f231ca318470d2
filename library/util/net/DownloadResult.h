#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
/** The outcome of one download, copied to whoever asked for it. */
struct DownloadResult
{
    juce::URL url;                         // what was fetched, with its post data
    int downloadId = 0;                    // given by the queue; 0 for a blocking download
    int attempts = 0;                      // attempts started
    juce::MemoryBlock data;                // the last attempt's body, unpacked when it came gzip-encoded
    bool ok = false;                       // the last attempt succeeded
    int httpCode = 0;                      // status of the last attempt that connected; 0 when none did
    juce::StringPairArray responseHeaders; // of the last attempt that connected
};
} // namespace tarvo

#pragma once

#include "notices/NoticeReceiver.h"
#include "notices/NoticeRequest.h"
#include "notices/NoticeSchedule.h"
#include "processor/ProductInfo.h"

#include <juce_events/juce_events.h>

namespace tarvo
{
class TarvoProcessor;

/** Finds out, at most about once a day, whether the maker offers a newer
    version of the product, and if so shows the editor's update button.

    An address stored by an earlier check is shown at once, without a request.
    Otherwise, when the last answered check is more than a day old, a one-shot
    timer starts the thread "Update" after 1.5 to 2.5 s; it fetches
    "/version.xml" from the maker's web site and announces the first entry for
    this product with a greater version. The settings keys carry the product's
    name, so each of the maker's plug-ins tracks its own updates.

    Lives as long as its editor. The destructor cancels a request in flight,
    gives up a hand-over still waiting for the message thread, and returns
    once the thread has ended; the editor is never called after that. */
class UpdateChecker : private juce::Timer, private juce::Thread
{
public:
    /** Message thread, from the editor's constructor. The start delay is
        normally random; tests pass a short one. */
    explicit UpdateChecker(NoticeReceiver& owner, int startDelayMs = randomNoticeStartDelayMs());
    ~UpdateChecker() override;

private:
    void timerCallback() override;
    void run() override;
    void handOver(const juce::String& address);

    juce::String updateUrlKey() const { return product.name + "_updateUrl"; }
    juce::String lastCheckKey() const { return product.name + "_lastUpdateCheck"; }

    NoticeReceiver& owner;
    TarvoProcessor& processor; // outlives the editor, so the check thread may use it
    const ProductInfo product;
    const juce::String websiteAddress;
    NoticeRequest request;

    JUCE_DECLARE_NON_COPYABLE(UpdateChecker)
};
} // namespace tarvo

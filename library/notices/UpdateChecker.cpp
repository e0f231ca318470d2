#include "notices/UpdateChecker.h"

#include "notices/UpdateFeed.h"
#include "notices/WebsiteAddress.h"
#include "processor/TarvoProcessor.h"
#include "util/net/WebAddress.h"
#include "util/threads/CurrentThreadName.h"

namespace tarvo
{
UpdateChecker::UpdateChecker(NoticeReceiver& ownerToUse, int startDelayMs)
    : juce::Thread("Update")
    , owner(ownerToUse)
    , processor(ownerToUse.getNoticeProcessor())
    , product(processor.getProductInfo())
    , websiteAddress(getWebsiteAddress())
{
    const auto settings = processor.getSettings();
    const auto storedAddress = webAddressFrom(settings->getValue(updateUrlKey()));
    const auto lastCheck = settings->getIntValue(lastCheckKey(), 0);

    // A stored address that could not be opened counts as none.
    if (storedAddress.isNotEmpty())
        owner.updateReady(storedAddress);
    else if (isNoticeCheckDue(lastCheck, currentNoticeTime()))
        startTimer(startDelayMs);
}

UpdateChecker::~UpdateChecker()
{
    stopTimer();
    signalThreadShouldExit(); // also gives up a hand-over waiting for the message thread
    request.cancel();

    while (isThreadRunning())
        juce::Thread::sleep(10);
}

void UpdateChecker::timerCallback()
{
    stopTimer();
    startThread();
}

void UpdateChecker::run()
{
    nameCurrentThread(getThreadName());
    const auto address = juce::URL(websiteAddress + "/version.xml")
                             .withParameter("plugin", product.name)
                             .withParameter("version", product.versionString);

    const auto answer = request.fetch(address);
    const auto feed = readUpdateFeed(answer.getData(), answer.getSize(), product);
    if (!feed.answered)
        return;

    const auto updateAddress = feed.newerVersionAddress;
    processor.changeSettings(
        [&](juce::PropertiesFile& settings)
        {
            settings.setValue(lastCheckKey(), currentNoticeTime());
            if (updateAddress.isNotEmpty())
                settings.setValue(updateUrlKey(), updateAddress);
        });

    // Written to disk first: the header empties the key when the user
    // follows the notice, and that must not be overwritten afterwards.
    if (updateAddress.isNotEmpty())
        handOver(updateAddress);
}

void UpdateChecker::handOver(const juce::String& address)
{
    // The destructor waits on the message thread for this thread to end, so
    // the lock attempt must give way once it signals: the lock is then never
    // granted and the editor is not called.
    const juce::MessageManagerLock lock(this);
    if (lock.lockWasGained())
        owner.updateReady(address);
}
} // namespace tarvo

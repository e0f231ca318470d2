#include "notices/NewsChecker.h"

#include "notices/NewsFeed.h"
#include "notices/WebsiteAddress.h"
#include "processor/TarvoProcessor.h"
#include "util/net/WebAddress.h"
#include "util/threads/CurrentThreadName.h"

namespace tarvo
{
namespace
{
const juce::String newsUrlKey{"newsUrl"};
const juce::String lastCheckKey{"lastNewsCheck"};
const juce::String readNewsKey{"readNews"};
} // namespace

NewsChecker::NewsChecker(NoticeReceiver& ownerToUse, int startDelayMs)
    : juce::Thread("News")
    , owner(ownerToUse)
    , processor(ownerToUse.getNoticeProcessor())
    , websiteAddress(getWebsiteAddress())
{
    const auto settings = processor.getSettings();
    const auto storedAddress = webAddressFrom(settings->getValue(newsUrlKey));
    const auto lastCheck = settings->getIntValue(lastCheckKey, 0);

    // A stored address that could not be opened counts as none.
    if (storedAddress.isNotEmpty())
        owner.newsReady(storedAddress);
    else if (isNoticeCheckDue(lastCheck, currentNoticeTime()))
        startTimer(startDelayMs);
}

NewsChecker::~NewsChecker()
{
    stopTimer();
    signalThreadShouldExit();
    request.cancel();

    while (isThreadRunning())
        juce::Thread::sleep(10);

    cancelPendingUpdate();
}

void NewsChecker::timerCallback()
{
    stopTimer();
    startThread();
}

void NewsChecker::run()
{
    nameCurrentThread(getThreadName());
    // A link that could not be opened counts as a missing one, so nothing is stored.
    const auto answer = request.fetch(juce::URL(websiteAddress + "/feed/"));
    const auto link = readNewsFeed(answer.getData(), answer.getSize());
    if (link.isEmpty())
        return;

    bool unread = false;
    processor.changeSettings(
        [&](juce::PropertiesFile& settings)
        {
            settings.setValue(lastCheckKey, currentNoticeTime());

            auto readArticles = juce::StringArray::fromTokens(settings.getValue(readNewsKey), "|", "");
            if (readArticles.isEmpty())
            {
                readArticles.add(link);
                settings.setValue(readNewsKey, readArticles.joinIntoString("|"));
            }

            // Entries written before addresses were trimmed still count.
            readArticles.trim();
            unread = !readArticles.contains(link);
            if (unread)
                settings.setValue(newsUrlKey, link);
        });

    // Written to disk first: the header changes the keys when the user
    // follows the notice, and that must not be overwritten afterwards.
    if (unread)
    {
        {
            const juce::ScopedLock sl(articleLock);
            articleAddress = link;
        }
        triggerAsyncUpdate();
    }
}

void NewsChecker::handleAsyncUpdate()
{
    juce::String address;
    {
        const juce::ScopedLock sl(articleLock);
        address = articleAddress;
    }
    owner.newsReady(address);
}
} // namespace tarvo

#pragma once

#include "notices/NoticeReceiver.h"
#include "notices/NoticeRequest.h"
#include "notices/NoticeSchedule.h"

#include <juce_events/juce_events.h>

namespace tarvo
{
class TarvoProcessor;

/** Finds out, at most about once a day, whether the maker's web site has
    published an article the user has not opened, and if so shows the
    editor's news button.

    An article stored by an earlier check is shown at once, without a
    request. Otherwise, when the last successful check is more than a day
    old, a one-shot timer starts the thread "News" after 1.5 to 2.5 s; it
    fetches "/feed/" and looks at the link of the feed's first item. The news
    keys are shared by all of the maker's plug-ins: an article announced or
    read in one is announced or read in all. The very first successful check
    counts the current article as read.

    Lives as long as its editor. The destructor cancels a request in flight,
    drops an undelivered hand-over and returns once the thread has ended. */
class NewsChecker : private juce::Timer, private juce::Thread, private juce::AsyncUpdater
{
public:
    /** Message thread, from the editor's constructor, after the update
        checker. The start delay is normally random; tests pass a short one. */
    explicit NewsChecker(NoticeReceiver& owner, int startDelayMs = randomNoticeStartDelayMs());
    ~NewsChecker() override;

private:
    void timerCallback() override;
    void run() override;
    void handleAsyncUpdate() override;

    NoticeReceiver& owner;
    TarvoProcessor& processor; // outlives the editor, so the check thread may use it
    const juce::String websiteAddress;
    NoticeRequest request;

    juce::CriticalSection articleLock; // guards articleAddress
    juce::String articleAddress;       // written by the check, read by the hand-over

    JUCE_DECLARE_NON_COPYABLE(NewsChecker)
};
} // namespace tarvo

#pragma once

#include <juce_core/juce_core.h>

namespace tarvo
{
class TarvoProcessor;

/** What the update and news checks need from the editor that owns them: the
    processor (for the settings file and the product's identity) and the
    header's two hand-overs. The framework editor implements it. */
class NoticeReceiver
{
public:
    virtual ~NoticeReceiver() = default;

    virtual TarvoProcessor& getNoticeProcessor() = 0;

    /** Shows the update button for the given address. Message thread, or
        with the message-manager lock held. */
    virtual void updateReady(juce::String address) = 0;

    /** Shows the news button for the given article. Message thread. */
    virtual void newsReady(juce::String address) = 0;
};
} // namespace tarvo

#pragma once

#include "notices/NoticeReceiver.h"
#include "processor/TarvoProcessor.h"
#include "support/BareProcessor.h"
#include "support/CaseName.h"
#include "support/LocalHttpServer.h"
#include "support/ThreadNames.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace juce
{
// Readable failure messages for the values the notice tests compare.
inline void PrintTo(const String& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const StringArray& texts, std::ostream* out)
{
    *out << "{";
    for (const auto& text : texts)
        *out << " \"" << text.toStdString() << "\"";
    *out << " }";
}
} // namespace juce

namespace tarvo::test
{
/** A bare processor that only supplies the settings file and the identity. */
class NoticeTestProcessor : public test::BareProcessor
{
public:
    using BareProcessor::BareProcessor;
};

/** Stands in for the editor: records the hand-overs, and notes any that came
    on another thread without the message-manager lock. */
class RecordingReceiver : public NoticeReceiver
{
public:
    explicit RecordingReceiver(TarvoProcessor& processorToUse)
        : processor(processorToUse)
    {
    }

    TarvoProcessor& getNoticeProcessor() override { return processor; }
    void updateReady(juce::String address) override;
    void newsReady(juce::String address) override;

    juce::StringArray updates() const;
    juce::StringArray news() const;
    bool sawUnsafeCall() const;

private:
    void noteThread();

    TarvoProcessor& processor;
    juce::CriticalSection lock; // guards the records: hand-overs may come from a check thread
    juce::StringArray updateCalls, newsCalls;
    bool unsafeCall = false;
};

/** Every notice test gets a fresh settings file, a server on 127.0.0.1 that
    the checks are pointed at, and a processor and receiver. */
class NoticeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Points the checks at another base address (e.g. one where nothing listens). */
    void pointChecksAt(const std::string& baseAddress);

    juce::String setting(const juce::String& key);
    bool hasSetting(const juce::String& key);
    void writeSettings(const juce::StringPairArray& values);

    /** Runs the message loop until a request has been answered and the named
        check thread has ended. */
    bool waitForCheckToEnd(const juce::String& threadName, std::size_t requests = 1, int timeoutMs = 5000);

    LocalHttpServer server;
    NoticeTestProcessor processor;
    RecordingReceiver receiver{processor};
};

/** The current time as the checks store it. */
int nowInSeconds();

/** Waits, if needed, until the current second has just begun, so that a few
    steps that compare times in whole seconds all see the same second. */
void waitForFreshSecond();

/** Short start delay for checkers under test. */
constexpr int quickStartMs = 20;
} // namespace tarvo::test

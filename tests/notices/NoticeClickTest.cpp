// From a feed answer to the header click: what a check announces is what the
// browser is given, and a notice whose address could not be opened is kept.

#include "NoticeFixture.h"
#include "editor/BrowserLauncher.h"
#include "editor/TarvoAudioProcessorEditor.h"
#include "support/MessagePump.h"

namespace
{
using namespace tarvo::test;

const std::string feedsUrl = "  https://velquist.example/cambrel-2.0\n";
const std::string newsLink = "\n  https://velquist.example/news/5 \t";

/** Records what the header hands to the browser, which starts or fails as told. */
class FakeBrowser
{
public:
    FakeBrowser()
    {
        tarvo::setBrowserLaunchFunction(
            [this](const juce::String& address)
            {
                opened.add(address);
                return starts;
            });
    }
    ~FakeBrowser() { tarvo::setBrowserLaunchFunction({}); }

    bool starts = true;
    juce::StringArray opened;
};

class NoticeClickTest : public NoticeTest
{
protected:
    void SetUp() override
    {
        NoticeTest::SetUp();
        processor.getSettings()->setValue("readNews", "https://velquist.example/news/1");
        server.setAnswer("/version.xml", {200, "<versions><plugin name=\"Cambrel\" num=\"2.0.0\" url=\"" +
                                                   feedsUrl + "\"/></versions>"});
        server.setAnswer("/feed/",
                         {200, "<rss><channel><item><link>" + newsLink + "</link></item></channel></rss>"});
    }

    /** An editor whose checks have both announced what the server answered. */
    std::unique_ptr<tarvo::TarvoAudioProcessorEditor> openEditorWithNotices()
    {
        auto editor = std::make_unique<tarvo::TarvoAudioProcessorEditor>(processor, 100, 100);
        // The editor's checks start after their usual 1.5 to 2.5 s.
        EXPECT_TRUE(pumpMessagesUntil(
            [&] { return editor->updateButton.isVisible() && editor->newsButton.isVisible(); }, 10000));
        return editor;
    }

    FakeBrowser browser;
};

TEST_F(NoticeClickTest, TheBrowserIsGivenTheAnnouncedAddressesAndTheNoticesAreDone)
{
    auto editor = openEditorWithNotices();
    ASSERT_TRUE(editor->newsButton.isVisible());

    editor->buttonClicked(&editor->updateButton);
    editor->buttonClicked(&editor->newsButton);

    EXPECT_EQ(browser.opened,
              juce::StringArray("https://velquist.example/cambrel-2.0", "https://velquist.example/news/5"));
    EXPECT_FALSE(editor->updateButton.isVisible());
    EXPECT_FALSE(editor->newsButton.isVisible());
    EXPECT_EQ(setting("Cambrel_updateUrl"), juce::String());
    EXPECT_EQ(setting("newsUrl"), juce::String());
    EXPECT_EQ(setting("readNews"),
              juce::String("https://velquist.example/news/1|https://velquist.example/news/5"));
}

TEST_F(NoticeClickTest, ANoticeTheBrowserCouldNotOpenIsKept)
{
    browser.starts = false;
    auto editor = openEditorWithNotices();
    ASSERT_TRUE(editor->newsButton.isVisible());

    editor->buttonClicked(&editor->updateButton);
    editor->buttonClicked(&editor->newsButton);

    EXPECT_EQ(browser.opened.size(), 2);
    EXPECT_TRUE(editor->updateButton.isVisible());
    EXPECT_TRUE(editor->newsButton.isVisible());
    EXPECT_EQ(setting("Cambrel_updateUrl"), juce::String("https://velquist.example/cambrel-2.0"));
    EXPECT_EQ(setting("newsUrl"), juce::String("https://velquist.example/news/5"));
    EXPECT_EQ(setting("readNews"), juce::String("https://velquist.example/news/1"));

    // The next try works.
    browser.starts = true;
    editor->buttonClicked(&editor->newsButton);
    EXPECT_FALSE(editor->newsButton.isVisible());
    EXPECT_EQ(setting("readNews"),
              juce::String("https://velquist.example/news/1|https://velquist.example/news/5"));
}
} // namespace

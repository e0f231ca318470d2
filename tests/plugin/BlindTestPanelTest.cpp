// The blind test's panel on its own, with a model of fixed seed and a player
// that records: the views it shows for each state, the set-up's settings, the
// keys and clicks reaching the model, and the copied result. Headless.

#include "BlindTestPanel.h"

#include "editor/PluginLookAndFeel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
using cambrel::BlindMode;
using cambrel::BlindTest;
using cambrel::BlindTestSettings;
using cambrel::Choice;
using cambrel::Source;
using View = BlindTestPanel::View;

// Player that records instead of sounding: played keeps every source asked for in order, so tests
// read its last entry to learn what X was, and stops counts stop calls.
struct RecordingPlayer : cambrel::SourcePlayer
{
    std::vector<Source> played;
    int stops = 0;
    void play(Source source) override { played.push_back(source); }
    void stop() override { ++stops; }
};

/** Sets a flag when the button's click has been handled (listeners run in the order added). */
struct ClickSeen : juce::Button::Listener
{
    bool seen = false;
    void buttonClicked(juce::Button*) override { seen = true; }
};

/** Clicks a button as the user would, through the message loop. */
void click(juce::Button& button)
{
    // Both checks fail the test unless a user could click the button in its present state.
    ASSERT_TRUE(button.isVisible()) << button.getButtonText();
    ASSERT_TRUE(button.isEnabled()) << button.getButtonText();
    // Added last, this listener fires after the panel's own handler, so once seen is set the panel
    // has reacted to the click.
    ClickSeen seen;
    button.addListener(&seen);
    button.triggerClick();
    // triggerClick delivers the click through the message loop, not at once, so messages are
    // pumped until the click arrives.
    EXPECT_TRUE(tarvo::test::pumpMessagesUntil([&] { return seen.seen; })) << button.getButtonText();
    button.removeListener(&seen);
}

bool press(BlindTestPanel& panel, juce::juce_wchar character)
{
    // Key code and text character are both the given character with no modifiers, so 'x' and 'X'
    // reach keyPressed as different keys.
    return panel.keyPressed(juce::KeyPress(static_cast<int>(character), juce::ModifierKeys(), character));
}

class BlindTestPanelTest : public ::testing::Test
{
protected:
    // The 400 by 100 bounds give the children room to be laid out and drawn, which the snapshot
    // and scroll checks rely on.
    BlindTestPanelTest()
    {
        panel.setLookAndFeel(&lookAndFeel);
        panel.setBounds(0, 0, 400, 100);
    }
    ~BlindTestPanelTest() override { panel.setLookAndFeel(nullptr); }

    BlindTestPanel::Hooks hooks()
    {
        // In Hooks' field order: return the stored settings, save settings and count the save,
        // report whether matching is on, take copied text, count closes. The lambdas read fixture
        // fields, so a test can change stored or matching and call showSetUp.
        return {[this] { return stored; }, [this](const BlindTestSettings& s) { stored = s, ++saves; },
                [this] { return matching; }, [this](const juce::String& text) { copied = text; },
                [this] { ++closes; }};
    }

    /** The buttons of the panel that show now. */
    juce::StringArray visibleButtons()
    {
        juce::StringArray names;
        // Children are walked in the order they were added, so each expected list fixes that order
        // as well as which buttons show.
        for (auto* child : panel.getChildren())
            if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->isVisible())
                names.add(button->getButtonText());
        return names;
    }

    /** Plays X and answers what it heard, or the other one. */
    void answerTrial(bool right)
    {
        // Pressing x makes the model play X through the recording player, so the last played
        // source is what X stands for in this trial.
        ASSERT_TRUE(press(panel, 'x'));
        const auto x = player.played.back();
        // Clicking the button for the source X played is the right answer; swapping buttons when
        // right is false gives a wrong one.
        click((x == Source::a) == right ? panel.answerA : panel.answerB);
    }

    tarvo::PluginLookAndFeel lookAndFeel;
    RecordingPlayer player;
    // The clock the model reads; tests move it forward to give trials a known length, 2.5 seconds
    // in the verdict table.
    double now = 10.0;
    // Seed 7 fixes the model's random draws, so every run repeats the same assignments.
    BlindTest model{player, std::mt19937_64(7), [this] { return now; }};
    BlindTestSettings stored{BlindMode::abx, 16};
    int saves = 0;
    bool matching = true;
    juce::String copied;
    int closes = 0;
    // Declared last, so every field its hooks touch is built before the panel can call them.
    BlindTestPanel panel{model, hooks()};
};

TEST_F(BlindTestPanelTest, TheSetUpShowsTheSavedSettingsAndTheMatchingState)
{
    EXPECT_EQ(panel.view(), View::setUp);
    EXPECT_EQ(panel.titleText(), "Blind test");
    EXPECT_TRUE(panel.abxButton.getToggleState());
    EXPECT_FALSE(panel.blindAbButton.getToggleState());
    EXPECT_EQ(panel.trialsLabel.getText(), "16 trials");
    EXPECT_TRUE(panel.lineText().contains("matching is on"));
    EXPECT_EQ(visibleButtons(), juce::StringArray({"ABX", "Blind A/B", "-", "+", "Start", "Back"}));

    stored = {BlindMode::blindAB, 24};
    matching = false;
    // showSetUp reads the stored settings and matching state again through the hooks, so the
    // changed fixture fields appear.
    panel.showSetUp();
    EXPECT_TRUE(panel.blindAbButton.getToggleState());
    EXPECT_FALSE(panel.abxButton.getToggleState());
    EXPECT_EQ(panel.trialsLabel.getText(), "24 trials");
    EXPECT_FALSE(panel.moreButton.isEnabled()) << "blind A/B has no trial count";
    EXPECT_TRUE(panel.lineText().contains("matching is off"));
    EXPECT_FALSE(model.isRunning());
}

TEST_F(BlindTestPanelTest, TheTrialCountStaysWithinFiveToFifty)
{
    struct Case
    {
        int from;
        bool more;
        int expected;
        bool stillEnabled;
    };
    // Each case clicks once: 16 goes to 17 or 15 with the button still usable, while 6 down to 5
    // and 49 up to 50 reach an end and disable that button.
    const Case cases[] = {
        {16, true, 17, true}, {16, false, 15, true}, {6, false, 5, false}, {49, true, 50, false}};
    for (const auto& c : cases)
    {
        panel.setChosenSettings({BlindMode::abx, c.from});
        auto& button = c.more ? panel.moreButton : panel.fewerButton;
        click(button);
        EXPECT_EQ(panel.chosenSettings().trials, c.expected) << c.from;
        EXPECT_EQ(panel.trialsLabel.getText(), juce::String(c.expected) + " trials");
        EXPECT_EQ(button.isEnabled(), c.stillEnabled) << c.from;
    }
    panel.setChosenSettings({BlindMode::abx, 200});
    EXPECT_EQ(panel.chosenSettings().trials, 50) << "a count out of range is held in range";
}

TEST_F(BlindTestPanelTest, StartSavesTheChoiceAndRunsTheTestWithIt)
{
    // Switching to blind A/B and back, then one fewer than the stored 16, shows that Start saves
    // the panel's current choice: ABX with 15 trials.
    click(panel.blindAbButton);
    click(panel.abxButton);
    click(panel.fewerButton);
    click(panel.startButton);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored.mode, BlindMode::abx);
    EXPECT_EQ(stored.trials, 15);
    EXPECT_TRUE(model.isRunning());
    EXPECT_EQ(model.trials(), 15);
    EXPECT_EQ(panel.view(), View::running);
}

TEST_F(BlindTestPanelTest, AbxKeysPlayWhatTheySayAndThePlayingChoiceIsHighlighted)
{
    panel.setChosenSettings({BlindMode::abx, 5});
    click(panel.startButton);
    EXPECT_EQ(panel.titleText(), "Trial 1 of 5");
    EXPECT_EQ(visibleButtons(), juce::StringArray({"A", "B", "X", "X is A", "X is B", "Back"}));

    struct Step
    {
        juce::juce_wchar key;
        Choice expected;
    };
    // Letters in either case and the digits 1 and 2 pick A, B or X; as traced here, space after X
    // plays A and space after A plays X.
    const Step steps[] = {{'b', Choice::b}, {'A', Choice::a}, {'2', Choice::b}, {'1', Choice::a},
                          {'x', Choice::x}, {' ', Choice::a}, {' ', Choice::x}, {'X', Choice::x}};
    for (const auto& step : steps)
    {
        const auto before = player.played.size();
        EXPECT_TRUE(press(panel, step.key)) << static_cast<char>(step.key);
        EXPECT_EQ(player.played.size(), before + 1) << static_cast<char>(step.key);
        EXPECT_EQ(model.nowPlaying(), step.expected) << static_cast<char>(step.key);
        EXPECT_EQ(panel.playA.getToggleState(), step.expected == Choice::a);
        EXPECT_EQ(panel.playB.getToggleState(), step.expected == Choice::b);
        EXPECT_EQ(panel.playX.getToggleState(), step.expected == Choice::x);
    }
    const auto before = player.played.size();
    EXPECT_FALSE(press(panel, 'q')) << "other keys stay the host's";
    // With a modifier even x is left unhandled, so host shortcuts such as ctrl+x still reach the
    // host.
    EXPECT_FALSE(panel.keyPressed(juce::KeyPress('x', juce::ModifierKeys::ctrlModifier, 'x')));
    EXPECT_EQ(player.played.size(), before);

    // Clicking a play button does what its key does and moves the highlight.
    click(panel.playB);
    EXPECT_EQ(model.nowPlaying(), Choice::b);
    EXPECT_TRUE(panel.playB.getToggleState());
}

TEST_F(BlindTestPanelTest, KeysAreLeftToTheHostWhenNoTestRuns)
{
    for (auto key : {' ', '1', 'x'})
        EXPECT_FALSE(press(panel, key)) << static_cast<char>(key);
    EXPECT_TRUE(player.played.empty());
}

TEST_F(BlindTestPanelTest, AWholeAbxTestEndsInTheVerdictWithItsTrialsAndCopiesTheResult)
{
    panel.setChosenSettings({BlindMode::abx, 5});
    click(panel.startButton);
    for (int trial = 0; trial < 5; ++trial)
    {
        EXPECT_EQ(panel.titleText(), "Trial " + juce::String(trial + 1) + " of 5");
        // Each trial lasts 2.5 seconds on the fake clock, which appears as the last column of
        // every row.
        now += 2.5;
        answerTrial(true);
    }
    ASSERT_EQ(panel.view(), View::verdict);
    // Guessing all five right has chance (1/2)^5 = 0.03125, shown to three places.
    EXPECT_EQ(panel.titleText(), "5 of 5 right, p = 0.031"); // 1/32
    EXPECT_EQ(panel.lineText(), "You can tell them apart.");
    EXPECT_EQ(visibleButtons(), juce::StringArray({"Copy", "New test", "Back"}));
    EXPECT_TRUE(panel.table.isVisible());
    const auto rows = panel.tableRows();
    ASSERT_EQ(rows.size(), 5);
    const auto& trials = model.result()->abxTrials;
    for (int i = 0; i < rows.size(); ++i)
    {
        const auto& t = trials[static_cast<size_t>(i)];
        const auto x = t.x == Source::a ? "A" : "B";
        // Each row joins with tabs the trial number, X, the answer, yes and the fixed 0, 0, 1 and
        // 2.5; the answer equals X because every trial was answered right.
        EXPECT_EQ(rows[i], juce::String(i + 1) + "\t" + x + "\t" + x + "\tyes\t0\t0\t1\t2.5");
    }
    EXPECT_EQ(panel.table.getModel()->getNumRows(), 5);

    click(panel.copyButton);
    // Copy hands the hook exactly the model result's own text.
    EXPECT_EQ(copied, juce::String(model.result()->text()));

    click(panel.againButton);
    EXPECT_EQ(panel.view(), View::setUp);
    EXPECT_EQ(panel.chosenSettings().trials, 5) << "the saved choice";
}

TEST_F(BlindTestPanelTest, FiftyTrialsScrollInTheList)
{
    panel.setChosenSettings({BlindMode::abx, 50});
    click(panel.startButton);
    for (int trial = 0; trial < 50; ++trial)
        answerTrial(trial % 2 == 0);
    ASSERT_EQ(panel.view(), View::verdict);
    EXPECT_EQ(panel.lineText(), "No reliable difference heard.");
    EXPECT_EQ(panel.tableRows().size(), 50);
    EXPECT_TRUE(panel.table.getVerticalScrollBar().isVisible()) << "50 rows do not fit";
    // Scrolling to the last row moves the viewport down, which shows the list really scrolls.
    panel.table.scrollToEnsureRowIsOnscreen(49);
    EXPECT_GT(panel.table.getViewport()->getViewPositionY(), 0);
}

TEST_F(BlindTestPanelTest, BlindAbShowsOneAndTwoAndRevealsThePreferenceAndMapping)
{
    panel.setChosenSettings({BlindMode::blindAB, 16});
    click(panel.startButton);
    EXPECT_EQ(visibleButtons(), juce::StringArray({"1", "2", "I prefer 1", "I prefer 2", "Back"}));
    // In blind A/B only 1, 2 and space are handled here; x and a return false.
    EXPECT_FALSE(press(panel, 'x')) << "no X in blind A/B";
    EXPECT_FALSE(press(panel, 'a'));
    EXPECT_TRUE(press(panel, '2'));
    EXPECT_EQ(model.nowPlaying(), Choice::two);
    EXPECT_TRUE(panel.playTwo.getToggleState());
    EXPECT_TRUE(press(panel, ' '));
    EXPECT_EQ(model.nowPlaying(), Choice::one);
    EXPECT_TRUE(panel.playOne.getToggleState());
    click(panel.preferTwo);

    ASSERT_EQ(panel.view(), View::verdict);
    const auto& result = *model.result();
    // The hidden source of 2 is whichever one result.one is not, so the expected text is built
    // from the same mapping the panel reveals.
    const juce::String two = result.one == Source::a ? "B" : "A";
    EXPECT_EQ(panel.lineText(), "You preferred 2, which was " + two + ".");
    EXPECT_EQ(panel.mappingText(),
              "1 was " + juce::String(result.one == Source::a ? "A" : "B") + ", 2 was " + two);
    EXPECT_EQ(visibleButtons(), juce::StringArray({"Copy", "New test", "Back"}));
    EXPECT_FALSE(panel.table.isVisible());
}

TEST_F(BlindTestPanelTest, BackAbandonsARunningTest)
{
    // Made visible first so the test can see Back hide the panel.
    panel.setVisible(true);
    click(panel.startButton);
    // Playing X first gives Back some output to stop.
    press(panel, 'x');
    const auto stops = player.stops;
    click(panel.backButton);
    EXPECT_FALSE(model.isRunning());
    EXPECT_FALSE(model.result().has_value());
    EXPECT_GT(player.stops, stops) << "the output goes back to \"ab\"";
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(panel.view(), View::setUp);
}

TEST_F(BlindTestPanelTest, EachViewIsDrawn)
{
    // Counts pixels brighter than half in the title area, x 6 to 199 and y 2 to 21; more than 30
    // means text was drawn there.
    const auto lit = [this]
    {
        const auto image = panel.createComponentSnapshot(panel.getLocalBounds());
        int count = 0;
        for (int y = 2; y < 22; ++y)
            for (int x = 6; x < 200; ++x)
                count += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
        return count;
    };
    panel.setVisible(true);
    EXPECT_GT(lit(), 30) << "set-up title";
    panel.setChosenSettings({BlindMode::abx, 5});
    click(panel.startButton);
    press(panel, 'x');
    const auto image = panel.createComponentSnapshot(panel.getLocalBounds());
    const auto centre = panel.playX.getBounds().getCentre();
    // While X plays its button is filled bright and A stays dark with only a frame; both are
    // sampled 4 pixels in from the button's left edge at X's centre height.
    EXPECT_GT(image.getPixelAt(panel.playX.getX() + 4, centre.y).getBrightness(), 0.8f) << "X is drawn on";
    EXPECT_LT(image.getPixelAt(panel.playA.getX() + 4, centre.y).getBrightness(), 0.2f) << "A is a frame";
    for (int trial = 0; trial < 5; ++trial)
        answerTrial(true);
    EXPECT_GT(lit(), 30) << "verdict title";
}
} // namespace

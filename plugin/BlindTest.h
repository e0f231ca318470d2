#pragma once

#include "BlindPlayback.h"

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace cambrel
{
/** Blind A/B: the listener hears "1" and "2", one of them A, and says which they prefer.
    ABX: each trial the listener hears A, B and X, which is A or B, and says which X is. */
enum class BlindMode
{
    blindAB,
    abx
};

/** What the listener can play: A, B and X in ABX; "1" and "2" in blind A/B. */
enum class Choice
{
    a,
    b,
    x,
    one,
    two
};

/** What the test's mode and length are, remembered in the settings file. */
struct BlindTestSettings
{
    static constexpr int defaultTrials = 16;
    static constexpr int minTrials = 5;
    static constexpr int maxTrials = 50;

    BlindMode mode = BlindMode::abx;
    int trials = defaultTrials;
};

/** One ABX trial as it went. */
struct AbxTrial
{
    Source x = Source::a;
    std::optional<Source> answer; // empty until answered
    int playsOfA = 0;             // the listener's plays, toggles included
    int playsOfB = 0;
    int playsOfX = 0;
    double seconds = 0.0; // from the trial's start to its answer
    bool right() const { return answer == x; }
};

/** A finished test. */
struct BlindTestResult
{
    BlindMode mode = BlindMode::abx;
    // ABX.
    int trials = 0;
    int right = 0;
    double p = 1.0;     // the chance of this many right or more by guessing
    bool heard = false; // p < 0.05
    std::vector<AbxTrial> abxTrials;
    // Blind A/B.
    Source one = Source::a; // what "1" was ("2" was the other)
    Choice preferred = Choice::one;

    /** "you can tell them apart" or "no reliable difference heard" (ABX);
        which one was preferred and what it was (blind A/B). */
    std::string verdict() const;
    /** The whole result as plain text, for a copy button. */
    std::string text() const;
};

/** The model of a blind test; the editor owns one while its panel is open.

    The panel's calls, all on the message thread:
    - start(settings): draws the hidden mapping (blind A/B: which of A and B is "1";
      ABX: X of the first trial) and plays "1" or A, which is not counted as a play.
    - play(choice): the listener asks for A, B or X (ABX) or "1" or "2" (blind A/B);
      every play is one switch through the player, heard the same whatever it maps to.
      toggle() plays the choice played before the current one (the space bar).
    - ABX: answer(Source) says "X is A" or "X is B" for the current trial and moves
      on; X of the next trial is drawn, and if X was playing, the new X is played.
    - blind A/B: prefer(Choice::one or Choice::two) ends the test.
    - result() is empty until the last answer, and empty for a test abandoned half
      way; then it holds the verdict and text() for the copy button.
    - abandon() (or destroying the model) ends a running test without a result.
    When the test ends, finished or not, the player is told to stop, which hands
    the output back to "ab". Calls that do not fit the mode or state do nothing and
    return false. */
class BlindTest
{
public:
    /** Seconds on a steady clock; tests step their own. */
    using Clock = std::function<double()>;

    /** player outlives the model. The generator gives every hidden draw: the
        plug-in seeds it live, tests with fixed seeds. */
    BlindTest(SourcePlayer& player, std::mt19937_64 generator, Clock clock);
    /** A live test: its generator seeded from std::random_device, the steady clock. */
    explicit BlindTest(SourcePlayer& player);
    ~BlindTest();

    static std::mt19937_64 liveGenerator();
    static Clock steadyClock();

    /** Starts afresh, ending a test under way; the trial count is held to 5..50. */
    void start(const BlindTestSettings& settings);
    bool play(Choice choice);
    bool toggle();
    bool answer(Source xIs);
    bool prefer(Choice choice);
    void abandon();

    bool isRunning() const noexcept { return running; }
    BlindMode mode() const noexcept { return settings.mode; }
    int trials() const noexcept { return settings.trials; }
    /** The ABX trial being answered, from 0; equals trials() once finished. */
    int currentTrial() const noexcept { return static_cast<int>(done.size()); }
    /** What the listener hears now, if anything was played. */
    std::optional<Choice> nowPlaying() const noexcept { return current; }
    const std::optional<BlindTestResult>& result() const noexcept { return finished; }

    /** One fair coin: true for B. The top bit of one 64-bit draw, the same on every platform. */
    static Source draw(std::mt19937_64& generator)
    {
        return (generator() >> 63) != 0 ? Source::b : Source::a;
    }

private:
    Source sourceOf(Choice choice) const;
    bool fits(Choice choice) const;
    void send(Choice choice, bool counted);
    void beginTrial();
    void finish();

    SourcePlayer& player;
    std::mt19937_64 generator;
    Clock clock;

    BlindTestSettings settings;
    bool running = false;
    Source one = Source::a; // blind A/B's "1"
    AbxTrial trial;         // the ABX trial under way
    double trialStart = 0.0;
    std::vector<AbxTrial> done;
    std::optional<Choice> current;
    std::optional<Choice> previous;
    std::optional<BlindTestResult> finished;
};
} // namespace cambrel

/*
 * Exercises BlindTest through a RecordingPlayer that logs every play and stop request, and a
 * SteppedClock the test advances by hand. Seeded mt19937_64 engines make the hidden draws
 * reproducible, and the static BlindTest::draw lets a test predict them from a second engine with
 * the same seed. The statistical tests check three things: a guessing listener rarely passes, X
 * draws look like a fair coin in both count and run length, and blind A/B's hidden mapping is a
 * coin. The remaining tests check what is played, what each trial records, the clamp on trial
 * counts, and abandonment.
 */
#include "BlindTest.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using cambrel::BlindMode;
using cambrel::BlindTest;
using cambrel::BlindTestSettings;
using cambrel::Choice;
using cambrel::Source;

/** Records what a test asks to hear. */
struct RecordingPlayer : cambrel::SourcePlayer
{
    // Every source passed to play, in order. Tests compare it with an expected sequence or read
    // its last entry as the X just heard.
    std::vector<Source> played;
    // A finished, abandoned or destroyed test is expected to stop the player exactly once.
    int stops = 0;
    void play(Source source) override { played.push_back(source); }
    void stop() override { ++stops; }
};

/** A clock the test steps by hand. */
struct SteppedClock
{
    double now = 100.0;
    // The lambda captures this, so the SteppedClock must outlive any BlindTest holding the
    // returned Clock. Changes to now are seen on the next read.
    BlindTest::Clock clock()
    {
        return [this] { return now; };
    }
};

BlindTestSettings abx(int trials = 16)
{
    return {BlindMode::abx, trials};
}

/** Runs one ABX test in which the listener plays X and answers what it heard, or guesses with the
 * coin. */
cambrel::BlindTestResult runAbx(BlindTest& test, RecordingPlayer& player, int trials,
                                std::mt19937_64* guesser)
{
    test.start(abx(trials));
    while (test.isRunning())
    {
        test.play(Choice::x);
        // With no guesser, the answer is the last source the player received, which after
        // play(Choice::x) is X itself, so every answer is right. With a guesser, each answer is a
        // coin flip independent of X.
        test.answer(guesser != nullptr ? BlindTest::draw(*guesser) : player.played.back());
    }
    // Relies on a test that stopped running after its last answer having a result.
    return *test.result();
}

TEST(BlindTest, AListenerWhoAlwaysHearsXReachesAVerySmallP)
{
    RecordingPlayer player;
    SteppedClock clock;
    BlindTest test(player, std::mt19937_64(1), clock.clock());
    // By chance alone, 16 of 16 right has probability 1/65536 ≈ 0.000015, far below 0.001.
    const auto result = runAbx(test, player, 16, nullptr);
    EXPECT_EQ(result.right, 16);
    EXPECT_LT(result.p, 0.001);
    EXPECT_TRUE(result.heard);
    EXPECT_EQ(result.verdict(), "you can tell them apart");
}

TEST(BlindTest, GuessingPassesInAtMostFivePercentOfSessions)
{
    // Exactly 2517 / 65536 = 3.84 % of guessing sessions reach 12 of 16; within 4
    // standard deviations of 10,000 sessions, and never above the 5 % the test promises.
    RecordingPlayer player;
    SteppedClock clock;
    // One BlindTest serves all 10,000 sessions, so start must reset every session. Hidden draws
    // come from the test's own engine and guesses from a separate one, which keeps them
    // independent.
    BlindTest test(player, std::mt19937_64(2024), clock.clock());
    std::mt19937_64 guesser(77);
    int passed = 0;
    const int sessions = 10000;
    for (int s = 0; s < sessions; ++s)
    {
        const auto result = runAbx(test, player, 16, &guesser);
        if (result.heard)
        {
            ++passed;
            EXPECT_EQ(result.verdict(), "you can tell them apart");
        }
        else
            EXPECT_EQ(result.verdict(), "no reliable difference heard");
        // Keeps the log from growing across sessions.
        player.played.clear();
    }
    // 2517 is C(16,12)+C(16,13)+C(16,14)+C(16,15)+C(16,16) = 1820+560+120+16+1.
    const double exact = 2517.0 / 65536.0;
    // Binomial standard error of a share: sqrt(0.0384 × 0.9616 / 10000) ≈ 0.0019. Four of them
    // allow shares from about 0.031 to 0.046.
    const double sd = std::sqrt(exact * (1.0 - exact) / sessions);
    const double share = static_cast<double>(passed) / sessions;
    EXPECT_LE(share, 0.05);
    EXPECT_NEAR(share, exact, 4.0 * sd);
}

/** The probability that n fair coin flips have no run of equal outcomes longer than maxRun. */
double chanceOfNoRunLongerThan(int maxRun, int n)
{
    // ending[r]: the chance that the flips so far have no run above maxRun and end in a run of r + 1.
    std::vector<double> ending(static_cast<size_t>(maxRun), 0.0);
    // Requires maxRun of at least 1. After the first flip there is certainly one run of length 1.
    ending[0] = 1.0;
    for (int i = 1; i < n; ++i)
    {
        double total = 0.0;
        for (const auto e : ending)
            total += e;
        // Runs top-down so each ending[r] reads the previous step's ending[r - 1] before that
        // value is overwritten. The old top entry is dropped, since extending it would exceed
        // maxRun.
        for (size_t r = ending.size() - 1; r > 0; --r)
            ending[r] = 0.5 * ending[r - 1];
        // A flip unlike the last one starts a new run of length 1 from any state, so it takes half
        // the total.
        ending[0] = 0.5 * total;
    }
    double total = 0.0;
    for (const auto e : ending)
        total += e;
    // Example with maxRun 2 and n 3: the vector goes [1, 0], then [0.5, 0.5], then [0.5, 0.25].
    // The total is 0.75, which is 1 minus the 2/8 chance that all three flips are equal.
    return total;
}

TEST(BlindTest, HiddenDrawsAreFairAndHaveTheRunsOfAFairCoin)
{
    // 10,000 X draws from 200 tests of 50 trials with one fixed seed.
    RecordingPlayer player;
    SteppedClock clock;
    // One engine over 200 sessions of 50 trials gives one continuous stream of 10,000 X draws.
    BlindTest test(player, std::mt19937_64(12345), clock.clock());
    std::vector<Source> draws;
    for (int t = 0; t < 200; ++t)
    {
        const auto result = runAbx(test, player, 50, nullptr);
        for (const auto& trial : result.abxTrials)
            draws.push_back(trial.x);
    }
    ASSERT_EQ(draws.size(), 10000u);

    const auto n = static_cast<int>(draws.size());
    const auto countOfA = std::count(draws.begin(), draws.end(), Source::a);
    // The count of A's has standard deviation sqrt(10000 × 0.25) = 50, so 4800 to 5200 passes.
    EXPECT_NEAR(static_cast<double>(countOfA), 0.5 * n, 4.0 * std::sqrt(n * 0.25));

    int longest = 1;
    for (int i = 1, run = 1; i < n; ++i)
    {
        // A draw equal to the previous one extends the current run; any other draw starts a new
        // run of 1.
        run = draws[static_cast<size_t>(i)] == draws[static_cast<size_t>(i - 1)] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    // The longest run of a fair coin falls outside [shortest, longestAllowed] with probability 0.001,
    // half on each side.
    int shortest = 1;
    // Finds the smallest maxRun with at least a 0.0005 chance of containing every run. A longest
    // run any shorter would be rarer than the lower tail allows.
    while (chanceOfNoRunLongerThan(shortest, n) < 0.0005)
        ++shortest;
    int longestAllowed = shortest;
    // Grows until the chance of some run longer than longestAllowed is at most 0.0005, which is
    // the upper tail.
    while (1.0 - chanceOfNoRunLongerThan(longestAllowed, n) > 0.0005)
        ++longestAllowed;
    EXPECT_GE(longest, shortest);
    EXPECT_LE(longest, longestAllowed);
    // The bounds themselves are what the run-length distribution gives for 10,000 flips.
    EXPECT_GT(shortest, 6);
    EXPECT_LT(longestAllowed, 30);
}

TEST(BlindTest, BlindABsMappingIsACoin)
{
    RecordingPlayer player;
    SteppedClock clock;
    BlindTest test(player, std::mt19937_64(99), clock.clock());
    const int sessions = 2000;
    int oneIsA = 0;
    for (int s = 0; s < sessions; ++s)
    {
        // prefer ends a blind A/B session at once, so each pass is one whole session whose result
        // reveals the source behind choice one.
        test.start({BlindMode::blindAB, 16});
        test.prefer(Choice::two);
        oneIsA += test.result()->one == Source::a ? 1 : 0;
    }
    // sqrt(2000 × 0.25) ≈ 22.4, so about 911 to 1089 sessions with one as A pass.
    EXPECT_NEAR(oneIsA, sessions / 2, 4.0 * std::sqrt(sessions * 0.25));
}

TEST(BlindTest, TwoLiveTestsDrawIndependently)
{
    RecordingPlayer first;
    RecordingPlayer second;
    // Built with only a player, so all randomness comes from the one-argument constructor's
    // defaults. Two live instances must not produce the same 64 draws.
    BlindTest one(first);
    BlindTest two(second);
    std::vector<Source> drawsOne;
    std::vector<Source> drawsTwo;
    // Sessions of the two tests alternate, so each engine keeps advancing while the other one is
    // in use.
    for (int t = 0; t < 2; ++t)
    {
        for (const auto& trial : runAbx(one, first, 32, nullptr).abxTrials)
            drawsOne.push_back(trial.x);
        for (const auto& trial : runAbx(two, second, 32, nullptr).abxTrials)
            drawsTwo.push_back(trial.x);
    }
    ASSERT_EQ(drawsOne.size(), 64u);
    EXPECT_NE(drawsOne, drawsTwo);
}

TEST(BlindTest, AbxPlaysWhatIsAskedAndRecordsEachTrial)
{
    RecordingPlayer player;
    SteppedClock clock;
    // Find X of the first two trials for this seed by a dry run.
    std::mt19937_64 peek(5);
    // A second engine with seed 5 gives the X of trials one to three that the session below will
    // draw.
    const auto x1 = BlindTest::draw(peek);
    const auto x2 = BlindTest::draw(peek);
    const auto x3 = BlindTest::draw(peek);

    BlindTest test(player, std::mt19937_64(5), clock.clock());
    test.start(abx(5));
    EXPECT_EQ(player.played, std::vector<Source>{Source::a}) << "A plays at the start";
    EXPECT_FALSE(test.prefer(Choice::one)) << "not an ABX call";
    EXPECT_FALSE(test.play(Choice::one));

    clock.now += 3.5;
    test.play(Choice::x);
    test.play(Choice::b);
    test.play(Choice::b); // the same again is one more switch
    test.toggle();        // back to X
    test.toggle();        // B
    test.play(Choice::a);
    // Trial one is answered right. Its counts are: A once (the explicit play, not the one at
    // start), B three times (two plays and a toggle), and X twice (a play and a toggle). It took
    // the 3.5 s stepped since start.
    test.answer(x1);
    clock.now += 2.0;
    EXPECT_EQ(test.currentTrial(), 1);
    test.play(Choice::x);
    // Trial two is answered wrong on purpose.
    test.answer(x2 == Source::a ? Source::b : Source::a);

    // x2 is the play of X in trial two. x3 is played by no call: trial two ended while X was the
    // current choice.
    const std::vector<Source> expected{Source::a, x1, Source::b, Source::b, x1, Source::b, Source::a, x2, x3};
    EXPECT_EQ(player.played, expected);
    EXPECT_EQ(test.nowPlaying(), Choice::x);

    // X was playing as the trial changed: the new X was played (not counted as a play), and so again.
    clock.now += 1.0;
    const auto before = player.played.size();
    test.answer(Source::a);
    // Trial three also ends while X plays, so trial four's X is pushed once more.
    ASSERT_EQ(player.played.size(), before + 1);

    EXPECT_FALSE(test.result()) << "no result before the last trial";
    // Two more answers complete the five trials, and finishing stops the player once.
    test.answer(Source::a);
    test.answer(Source::a);
    ASSERT_TRUE(test.result());
    EXPECT_FALSE(test.isRunning());
    EXPECT_EQ(player.stops, 1);
    EXPECT_FALSE(test.play(Choice::a)) << "a finished test plays nothing";

    const auto& trials = test.result()->abxTrials;
    ASSERT_EQ(trials.size(), 5u);
    EXPECT_EQ(trials[0].x, x1);
    EXPECT_TRUE(trials[0].right());
    EXPECT_EQ(trials[0].playsOfA, 1);
    EXPECT_EQ(trials[0].playsOfB, 3);
    EXPECT_EQ(trials[0].playsOfX, 2);
    EXPECT_DOUBLE_EQ(trials[0].seconds, 3.5);
    EXPECT_FALSE(trials[1].right());
    EXPECT_EQ(trials[1].playsOfX, 1);
    EXPECT_EQ(trials[1].playsOfA, 0);
    EXPECT_DOUBLE_EQ(trials[1].seconds, 2.0);
    // Trial three took the 1.0 s stepped before its answer. It counts no X play, since the X it
    // heard came from the trial change.
    EXPECT_DOUBLE_EQ(trials[2].seconds, 1.0);
    EXPECT_EQ(trials[2].playsOfX, 0);

    int right = 0;
    for (const auto& t : trials)
        right += t.right() ? 1 : 0;
    EXPECT_EQ(test.result()->right, right);
    const auto text = test.result()->text();
    EXPECT_NE(text.find("ABX, 5 trials"), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(right) + " of 5 right"), std::string::npos) << text;
    EXPECT_NE(text.find("no reliable difference heard"), std::string::npos) << text;
    // The result text has one line per trial: the number, a tab, then X's letter.
    EXPECT_NE(text.find("\n1\t" + std::string(x1 == Source::a ? "A" : "B")), std::string::npos) << text;
}

TEST(BlindTest, BlindABRevealsTheMappingAtTheEnd)
{
    for (const auto seed : {1u, 2u, 3u, 4u})
    {
        RecordingPlayer player;
        SteppedClock clock;
        std::mt19937_64 peek(seed);
        // The seed's first draw is the source behind choice one, and choice two is the other
        // source.
        const auto one = BlindTest::draw(peek);
        const auto two = one == Source::a ? Source::b : Source::a;

        BlindTest test(player, std::mt19937_64(seed), clock.clock());
        test.start({BlindMode::blindAB, 16});
        // ABX-only calls return false in blind A/B mode and play nothing.
        EXPECT_FALSE(test.play(Choice::x));
        EXPECT_FALSE(test.answer(Source::a));
        test.play(Choice::two);
        test.toggle();
        // start plays choice one, then choice two is played, and the toggle goes back to one.
        EXPECT_EQ(player.played, (std::vector<Source>{one, two, one}));
        EXPECT_FALSE(test.result());
        // prefer is the call that ends a blind A/B session and reveals the mapping.
        EXPECT_TRUE(test.prefer(Choice::two));
        ASSERT_TRUE(test.result());
        EXPECT_EQ(test.result()->one, one);
        EXPECT_EQ(test.result()->verdict(),
                  std::string("you preferred 2, which was ") + (two == Source::a ? "A" : "B"));
        EXPECT_NE(test.result()->text().find(std::string("1 was ") + (one == Source::a ? "A" : "B")),
                  std::string::npos);
        EXPECT_EQ(player.stops, 1);
    }
}

TEST(BlindTest, AnAbandonedTestHasNoResultAndGivesTheOutputBack)
{
    RecordingPlayer player;
    SteppedClock clock;
    {
        BlindTest test(player, std::mt19937_64(3), clock.clock());
        test.start(abx());
        test.answer(Source::a);
        test.abandon();
        EXPECT_FALSE(test.result());
        EXPECT_FALSE(test.isRunning());
        EXPECT_EQ(player.stops, 1);
        // After abandoning, toggle has nothing to switch and returns false.
        EXPECT_FALSE(test.toggle());

        test.start(abx());
        test.answer(Source::a);
    } // closed during the test
    // Destroying the running test stops the player, which gives the second stop.
    EXPECT_EQ(player.stops, 2);
}

TEST(BlindTest, TheTrialCountIsHeldToFiveToFifty)
{
    RecordingPlayer player;
    SteppedClock clock;
    BlindTest test(player, std::mt19937_64(3), clock.clock());
    // -1 and 0 become 5; 51 and 1000000 become 50; values already in range stay.
    const std::pair<int, int> cases[] = {{-1, 5},  {0, 5},   {5, 5},       {16, 16},
                                         {50, 50}, {51, 50}, {1000000, 50}};
    for (const auto& [asked, held] : cases)
    {
        test.start(abx(asked));
        EXPECT_EQ(test.trials(), held) << asked;
        // Exactly held answers are given, so a result here shows that the clamped count is the
        // real session length.
        for (int i = 0; i < held; ++i)
            test.answer(Source::b);
        EXPECT_TRUE(test.result()) << asked;
        EXPECT_EQ(test.result()->abxTrials.size(), static_cast<size_t>(held));
    }
}
} // namespace

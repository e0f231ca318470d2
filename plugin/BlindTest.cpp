/*
 * Runs a blind listening test on top of a SourcePlayer. It draws the hidden mapping from its
 * generator, turns the listener's choices into sources to play, and counts and times each ABX
 * trial. When the test ends it builds a BlindTestResult that can render itself as text. start()
 * resets all state and must come first; until then play, toggle, answer and prefer return false.
 * current and previous hold the last two distinct choices for toggle(), and done collects the
 * answered ABX trials, so its size is the trial index. finish() or abandon() ends the test and
 * stops the player.
 */
#include "BlindTest.h"

#include "util/math/BinomialTail.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace cambrel
{
namespace
{
const char* nameOf(Source source)
{
    return source == Source::a ? "A" : "B";
}

// Prints the value in fixed point with the given number of decimals; for example 0.03841 at 4
// decimals gives "0.0384".
std::string formatted(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}
} // namespace

std::string BlindTestResult::verdict() const
{
    if (mode == BlindMode::blindAB)
    {
        // "1" is A exactly when both tests agree. Say one is B and the listener preferred 2: false
        // == false holds, so the preferred source is A.
        const auto preferredSource = (preferred == Choice::one) == (one == Source::a) ? Source::a : Source::b;
        return std::string("you preferred ") + (preferred == Choice::one ? "1" : "2") + ", which was " +
               nameOf(preferredSource);
    }
    return heard ? "you can tell them apart" : "no reliable difference heard";
}

std::string BlindTestResult::text() const
{
    if (mode == BlindMode::blindAB)
    {
        const auto two = one == Source::a ? Source::b : Source::a;
        return std::string("Blind A/B\n") + verdict() + "\n1 was " + nameOf(one) + ", 2 was " + nameOf(two) +
               "\n";
    }

    std::string text = "ABX, " + std::to_string(trials) + " trials\n" + std::to_string(right) + " of " +
                       std::to_string(trials) + " right, p = " + formatted(p, 4) + "\n" + verdict() +
                       "\n\nTrial\tX\tAnswer\tRight\tA\tB\tX plays\tSeconds\n";
    for (size_t i = 0; i < abxTrials.size(); ++i)
    {
        const auto& t = abxTrials[i];
        // An unanswered trial prints "-" as its answer and counts as not right.
        text += std::to_string(i + 1) + "\t" + nameOf(t.x) + "\t" + (t.answer ? nameOf(*t.answer) : "-") +
                "\t" + (t.right() ? "yes" : "no") + "\t" + std::to_string(t.playsOfA) + "\t" +
                std::to_string(t.playsOfB) + "\t" + std::to_string(t.playsOfX) + "\t" +
                formatted(t.seconds, 1) + "\n";
    }
    return text;
}

BlindTest::BlindTest(SourcePlayer& playerToUse, std::mt19937_64 generatorToUse, Clock clockToUse)
    : player(playerToUse)
    , generator(std::move(generatorToUse))
    , clock(std::move(clockToUse))
{
}

BlindTest::BlindTest(SourcePlayer& playerToUse)
    : BlindTest(playerToUse, liveGenerator(), steadyClock())
{
}

BlindTest::~BlindTest()
{
    // Ends a running test so that the player is stopped even when the model is destroyed mid-test.
    abandon();
}

std::mt19937_64 BlindTest::liveGenerator()
{
    // The clock too, in case a platform's random_device is not random: two tests still differ.
    std::random_device device;
    const auto now =
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(),
                       device(),
                       device(),
                       device(),
                       device(),
                       device(),
                       device(),
                       device(),
                       static_cast<unsigned>(now),
                       static_cast<unsigned>(now >> 32)};
    return std::mt19937_64(seed);
}

BlindTest::Clock BlindTest::steadyClock()
{
    return []
    { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
}

void BlindTest::start(const BlindTestSettings& newSettings)
{
    settings = newSettings;
    // A count out of range is held to the bounds: 3 becomes 5 and 80 becomes 50.
    settings.trials = std::clamp(settings.trials, BlindTestSettings::minTrials, BlindTestSettings::maxTrials);
    running = true;
    // Clears any earlier result, trials and choice history. With previous empty, toggle() does
    // nothing until a second, different choice has been played.
    finished.reset();
    done.clear();
    current.reset();
    previous.reset();

    if (settings.mode == BlindMode::blindAB)
    {
        one = draw(generator);
        // The opening play is not counted, so a trial's play counts hold only the listener's own
        // plays.
        send(Choice::one, false);
    }
    else
    {
        beginTrial();
        send(Choice::a, false);
    }
}

bool BlindTest::fits(Choice choice) const
{
    if (settings.mode == BlindMode::blindAB)
        return choice == Choice::one || choice == Choice::two;
    return choice == Choice::a || choice == Choice::b || choice == Choice::x;
}

Source BlindTest::sourceOf(Choice choice) const
{
    switch (choice)
    {
    case Choice::a:
        return Source::a;
    case Choice::b:
        return Source::b;
    case Choice::x:
        return trial.x;
    case Choice::one:
        return one;
    case Choice::two:
        break;
    }
    // Choice::two arrives here: it is the source that "1" is not.
    return one == Source::a ? Source::b : Source::a;
}

void BlindTest::send(Choice choice, bool counted)
{
    // Playing the current choice again leaves previous alone, so the space bar still goes back to
    // the other choice.
    if (current != choice)
    {
        previous = current;
        current = choice;
    }
    if (counted && settings.mode == BlindMode::abx)
        ++(choice == Choice::a ? trial.playsOfA : choice == Choice::b ? trial.playsOfB : trial.playsOfX);
    player.play(sourceOf(choice));
}

bool BlindTest::play(Choice choice)
{
    if (!running || !fits(choice))
        return false;
    send(choice, true);
    return true;
}

bool BlindTest::toggle()
{
    if (!running || !previous)
        return false;
    // send() moves current into previous, so repeated toggles alternate between the last two
    // choices, and each toggle is counted as a play.
    send(*previous, true);
    return true;
}

void BlindTest::beginTrial()
{
    // A fresh trial has zero counts and no answer, and its timer starts now.
    trial = AbxTrial{};
    trial.x = draw(generator);
    trialStart = clock();
}

bool BlindTest::answer(Source xIs)
{
    if (!running || settings.mode != BlindMode::abx)
        return false;
    trial.answer = xIs;
    trial.seconds = clock() - trialStart;
    done.push_back(trial);
    // Only the last answer ends the test; after it, done.size() equals trials, which is what
    // currentTrial() reports.
    if (static_cast<int>(done.size()) == settings.trials)
    {
        finish();
        return true;
    }
    beginTrial();
    // What plays as X must be the new trial's X: one more switch, heard like any other.
    if (current == Choice::x)
        send(Choice::x, false);
    return true;
}

bool BlindTest::prefer(Choice choice)
{
    if (!running || settings.mode != BlindMode::blindAB || !fits(choice))
        return false;
    // finish() creates the result, so preferred can only be written after it has run.
    finish();
    finished->preferred = choice;
    return true;
}

void BlindTest::finish()
{
    BlindTestResult result;
    result.mode = settings.mode;
    result.one = one;
    if (settings.mode == BlindMode::abx)
    {
        result.trials = settings.trials;
        result.right = static_cast<int>(
            std::count_if(done.begin(), done.end(), [](const AbxTrial& t) { return t.right(); }));
        // For example, 12 right of 16 gives a one-sided tail at one half of 2517/65536, about
        // 0.038, which is below 0.05, so heard is true.
        result.p = tarvo::binomialTailProbability(result.right, result.trials);
        result.heard = result.p < 0.05;
        result.abxTrials = done;
    }
    finished = std::move(result);
    running = false;
    player.stop();
}

void BlindTest::abandon()
{
    if (!running)
        return;
    running = false;
    // finished is already empty at this point, because start() cleared it and only finish() fills
    // it, so an abandoned test leaves no result.
    done.clear();
    player.stop();
}
} // namespace cambrel

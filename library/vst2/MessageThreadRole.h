#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo::vst2
{
/** What a host call does while it holds the message-thread role, and so
    where it may come in. */
enum class HostCallKind
{
    /** Builds or destroys components (the editor opcodes): only between two
        messages of our thread, never while one of them is still running. */
    editor,
    /** Reads or changes the program list and the state (program and chunk
        opcodes): also inside a message that runs a nested loop (a modal
        dialog), since any message may run there. A dialog left open thus
        never holds the host up. */
    programsAndState,
};

/** Which thread acts as JUCE's message thread: our own thread while it runs
    its loop, or a host thread for the length of one host call. Exactly one
    thread holds the role at a time, so the editor, the program list and the
    state are never touched from two threads at once.

    Host calls come first: our thread gives the role up between two messages
    as soon as one waits, and lends it to waiting program and state calls
    from inside a message (lendToWaitingCalls) when asked to. Yet a host that
    calls without pause cannot starve our thread: a call that arrives while
    our thread waits for its turn, or has lent the role, waits until our
    thread has had its turn. The role
    is re-entrant for the thread that holds it (a host that calls us back
    from inside its own callback). Guarded by `mutex`. */
class MessageThreadRole
{
public:
    /** Our thread, before it dispatches a message: waits until no host call
        holds the role or is ahead in line. False when stop() turned true meanwhile. */
    bool takeForLoop(const std::function<bool()>& stop);
    /** Our thread, after the message. */
    void releaseFromLoop();

    /** Our thread, inside a message: if program or state calls wait, hands
        them the role and waits until they are done. */
    void lendToWaitingCalls();

    /** A host call; waits without limit when timeoutMs is negative. False
        when the time ran out first. Before it waits, calls wakeHolder (once,
        without the lock held), which must make our thread look at the role. */
    bool take(HostCallKind kind, int timeoutMs, const std::function<void()>& wakeHolder);
    /** Ends a successful take(). */
    void release();

private:
    /** A host call waiting for the role. */
    struct Waiter
    {
        HostCallKind kind;
        bool behindLoop;   // came while our thread waited for its turn or had lent it
        uint64_t loopTurn; // our thread's turn it came in
        bool isAhead(uint64_t currentTurn) const noexcept { return !behindLoop || currentTurn != loopTurn; }
    };

    bool isFreeFor(const Waiter& waiter) const noexcept;
    void addWaiter(const Waiter& waiter, int change);
    /** Our thread had its turn: every waiting call is ahead of the next one. */
    void moveWaitersAhead();

    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id holder; // no thread when free
    int depth = 0;          // nested takes by the holder

    bool loopWaiting = false; // our thread waits for its turn
    uint64_t loopTurns = 0;   // turns our thread has taken
    // Waiting host calls ahead of our thread, all and those of program and
    // state, and those behind it (they move ahead when it takes its turn).
    int waitingAhead = 0;
    int waitingAheadForState = 0;
    int waitingBehind = 0;
    int waitingBehindForState = 0;
    bool lent = false; // our thread is inside a message and waits to get the role back
};
} // namespace tarvo::vst2

#pragma once
// The rules of switch scanning, as the communication aids that switch users know
// them: what is offered, in which order and for how long, what a pick does, and
// when a press of a switch counts. Plain C++ over a clock that the caller passes
// in (milliseconds on any steady clock), so that a minute of scanning can be
// checked offer by offer with no window and no waiting.
#include <cstdint>
#include <optional>
#include <vector>

// Milliseconds on the caller's steady clock.
using TScanClock = std::int64_t;

// The items First to Last offered together.
struct TScanRange {
    int First = 0, Last = 0;
    bool operator==(const TScanRange&) const = default;
};

// The groups of a row of count items (0 to count - 1): fives from 0, a last item
// left alone joining the group before it (0-4, 5-9, 10-14, 15-20). A row of five
// items or fewer is one group, scanned item by item.
std::vector<TScanRange> ScanGroups(int count);

enum class TScanMode {
    Automatic, // one switch: the offers follow one another by themselves, the switch picks
    Steps,     // two switches: one moves to the next offer, the other picks; nothing moves by itself
};

// What is offered, level by level: the groups, then the items of the chosen group.
class TScanRules {
public:
    // Passes through a group's items before the groups come again: a pupil who
    // missed an item gets a second chance, and one who chose the wrong group gets out.
    static constexpr int kPassesPerGroup = 2;

    TScanRules(TScanMode mode, TScanClock stepMs) : FMode(mode), FStepMs(stepMs) {}

    TScanMode Mode() const { return FMode; }

    // From the first of groups, at start, after an answer, after a pause. A row of
    // one group offers its items at once. No groups: nothing is offered.
    void Start(std::vector<TScanRange> groups, TScanClock now);
    // Nothing offered until the next Start.
    void Stop();

    bool Offering() const { return FIndex >= 0; }
    bool OnGroups() const { return FOnGroups; }
    // What is offered now; only while Offering().
    TScanRange Offered() const { return Items()[FIndex]; }

    // When the offer gives way to the next by itself; nullopt when it never does
    // (step mode, nothing offered, a press being held).
    std::optional<TScanClock> EndsAt() const;
    // The next offer once the one offered has had its time by now, which then
    // starts at now: an offer late in coming (a busy machine, words still being
    // said) is never cut short. Returns whether the offer changed.
    bool Tick(TScanClock now);

    // The moving switch of step mode: the next offer. Past the last group, the
    // first again; past the last item of a group, back to the groups, so that a
    // wrong group is left with one press.
    void Move(TScanClock now);

    // The picking switch: on a group, its items, from the first; on an item, that
    // item, returned, and nothing more is offered until the next Start (the
    // program answers the pick first).
    std::optional<int> Pick(TScanClock now);

    // A press being held toward its hold time keeps the offer where it is, so that
    // what is picked is what the pupil saw framed. Let go too soon, the offer has
    // its whole time again.
    void Hold();
    void Release(TScanClock now);

private:
    const std::vector<TScanRange>& Items() const { return FOnGroups ? FGroups : FItems; }
    void OfferGroups(TScanClock now, bool afterPick);
    void OfferItemsOf(const TScanRange& group, TScanClock now, bool afterPick);
    void OfferAt(int index, TScanClock now, bool first);

    TScanMode FMode;
    TScanClock FStepMs;
    std::vector<TScanRange> FGroups, FItems;
    bool FOnGroups = true;
    int FIndex = -1; // into Items(); -1 while nothing is offered
    int FPasses = 0; // whole passes through the chosen group's items
    TScanClock FSince = 0;
    TScanClock FLastsMs = 0;
    bool FHeld = false;
};

// When a press of a switch counts: a press that follows the last one (or the end
// of what it did) within the tremor window is a tremor and does nothing; with a
// hold time, a press counts only once held that long, and a shorter one does
// nothing. One press is followed at a time. Switches are numbered by the caller.
class TSwitchPresses {
public:
    static constexpr TScanClock kTremorMs = 300;

    // holdMs 0: a press counts as it goes down.
    explicit TSwitchPresses(TScanClock holdMs) : FHoldMs(holdMs) {}

    // A switch going down; returns it when the press counts at once.
    std::optional<int> Down(int which, TScanClock now);
    // The switch coming up: a press not yet counted is dropped.
    void Up(int which);
    // The press held long enough by now, once; nullopt when none.
    std::optional<int> Due(TScanClock now);
    // When the press being held counts, if it is still held then.
    std::optional<TScanClock> DueAt() const;
    // How far the press being held has come toward its hold time (0 to 1); nullopt
    // while no press is being held toward it.
    std::optional<double> Progress(TScanClock now) const;
    bool Holding() const { return FHeld.has_value(); }
    // What the last press did has just ended: the tremor window starts again.
    void Done(TScanClock now) { FLastCounted = now; }
    // The switches' releases go elsewhere (the window lost the keyboard): whatever
    // is held is let go.
    void Clear() { FHeld.reset(); }

private:
    TScanClock FHoldMs;
    std::optional<TScanClock> FLastCounted;
    struct THeld {
        int Which;
        TScanClock Since;
    };
    std::optional<THeld> FHeld; // the press going toward its hold time
};

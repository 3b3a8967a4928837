#pragma once
// The rules of switch scanning, as the communication aids that switch users know
// them: what is offered, in which order and for how long, and what a pick does.
// Plain C++ over a clock that the caller passes in (milliseconds on any steady
// clock), so that a minute of scanning can be checked offer by offer with no
// window and no waiting.
#include "platform/switchaccess/scanclock.h"

#include <optional>
#include <vector>

// The items First to Last offered together.
struct TScanRange {
    int First = 0, Last = 0;
    bool operator==(const TScanRange&) const = default;
};

enum class TScanMode {
    Automatic, // one switch: the offers follow one another by themselves, the switch picks
    Steps,     // two switches: one moves to the next offer, the other picks; nothing moves by itself
};

// What is offered, level by level: the groups, then the items of the chosen group.
class TScanRules {
public:
    // passesPerGroup: whole passes through a chosen group's items before the
    // groups come again.
    TScanRules(TScanMode mode, TScanClock offerMs, int passesPerGroup)
        : FMode(mode), FOfferMs(offerMs), FPassesPerGroup(passesPerGroup)
    {
    }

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
    TScanClock FOfferMs;
    int FPassesPerGroup;
    std::vector<TScanRange> FGroups, FItems;
    bool FOnGroups = true;
    int FIndex = -1; // into Items(); -1 while nothing is offered
    int FPasses = 0; // whole passes through the chosen group's items
    TScanClock FSince = 0;
    TScanClock FLastsMs = 0;
    bool FHeld = false;
};

// The rules of switch scanning, over a clock passed in.
#include "platform/switchaccess/scanrules.h"

void TScanRules::Start(std::vector<TScanRange> groups, TScanClock now)
{
    FGroups = std::move(groups);
    FIndex = -1;
    FHeld = false;
    if (FGroups.empty())
        return;
    // Whatever was picked last (an answer), or however scanning stopped, the
    // pupil's eyes come back to the line: the first offer waits longer.
    OfferGroups(now, true);
}

void TScanRules::Stop()
{
    FIndex = -1;
    FHeld = false;
}

void TScanRules::OfferGroups(TScanClock now, bool afterPick)
{
    if (FGroups.size() == 1) {
        OfferItemsOf(FGroups.front(), now, afterPick); // a short row: its items at once
        return;
    }
    FOnGroups = true;
    OfferAt(0, now, afterPick);
}

void TScanRules::OfferItemsOf(const TScanRange& group, TScanClock now, bool afterPick)
{
    FItems.clear();
    for (int n = group.First; n <= group.Last; ++n)
        FItems.push_back({n, n});
    FOnGroups = false;
    FPasses = 0;
    OfferAt(0, now, afterPick);
}

void TScanRules::OfferAt(int index, TScanClock now, bool first)
{
    FIndex = index;
    FSince = now;
    // The first offer after a pick comes the instant the pick is made, while the
    // pupil is still letting go of the switch, and a second press within the
    // tremor window would not count: it lasts twice as long as the others.
    FLastsMs = first ? 2 * FOfferMs : FOfferMs;
}

std::optional<TScanClock> TScanRules::EndsAt() const
{
    if (FMode != TScanMode::Automatic || FIndex < 0 || FHeld)
        return std::nullopt;
    return FSince + FLastsMs;
}

bool TScanRules::Tick(TScanClock now)
{
    const std::optional<TScanClock> end = EndsAt();
    if (!end || now < *end)
        return false;
    if (FIndex + 1 < int(Items().size())) {
        OfferAt(FIndex + 1, now, false);
        return true;
    }
    if (FOnGroups) {
        OfferAt(0, now, false);
    } else if (++FPasses < FPassesPerGroup) {
        OfferAt(0, now, false);
    } else if (FGroups.size() == 1) {
        FPasses = 0; // a short row has no groups to go back to
        OfferAt(0, now, false);
    } else {
        OfferGroups(now, false);
    }
    return true;
}

void TScanRules::Move(TScanClock now)
{
    if (FIndex < 0)
        return;
    if (FIndex + 1 < int(Items().size()))
        OfferAt(FIndex + 1, now, false);
    else if (FOnGroups || FGroups.size() == 1)
        OfferAt(0, now, false);
    else
        OfferGroups(now, false);
}

std::optional<int> TScanRules::Pick(TScanClock now)
{
    if (FIndex < 0)
        return std::nullopt;
    FHeld = false;
    const TScanRange picked = Offered();
    if (FOnGroups) {
        OfferItemsOf(picked, now, true);
        return std::nullopt;
    }
    FIndex = -1;
    return picked.First;
}

void TScanRules::Hold()
{
    if (FIndex >= 0)
        FHeld = true;
}

void TScanRules::Release(TScanClock now)
{
    if (!FHeld)
        return;
    FHeld = false;
    FSince = now;
}

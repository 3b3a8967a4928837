// How the number line is scanned.
#include "vardino/scanline.h"

#include <algorithm>

std::vector<TScanRange> ScanGroups(int count)
{
    if (count <= 0)
        return {};
    if (count <= 5)
        return {{0, count - 1}};
    std::vector<TScanRange> groups;
    for (int first = 0; first < count; first += 5)
        groups.push_back({first, std::min(first + 4, count - 1)});
    // With 21 buttons the fives end in 20-20, which is dropped while 15-19 becomes 15-20. More
    // than five buttons guarantee a group before it.
    if (groups.back().First == groups.back().Last) {
        groups.pop_back();
        groups.back().Last = count - 1;
    }
    return groups;
}

// The one walk over the world's lists (ships, bullets, bonuses) that updates
// each entry and removes the finished ones: the caller's step updates the
// entry at an index and says whether it stays; one that does not has been
// released by the step and leaves the list at once, at its own place.
//
// By index and erasing in place, because what a step runs may read the same
// list meanwhile (ships look at each other for collisions and homing, a
// bonus pickup looks at the bonuses out) and must find only live entries,
// and may append to it (a pickup can drop a bonus): an entry appended during
// the walk is walked in the same pass. Steps take the index rather than a
// reference, since an append may move the list's storage.
#pragma once
#include <cstddef>
#include <vector>

template <class T, class Step>
void EraseWalk(std::vector<T>& list, Step step) {
    for (size_t i = 0; i < list.size();) {
        if (step(i)) ++i;
        else list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

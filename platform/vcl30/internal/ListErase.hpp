#pragma once
// Removing one item from the lists of owned components and child controls.

#include <cstddef>
#include <deque>

// Removes the first occurrence of Item from List, looking from both ends at once: the components
// of a form leave from one end or the other (newest first with their owner, oldest first with
// their parent), so each is found and taken out in time independent of the list's length.
template <class T, class U> void EraseOne(std::deque<T*>& List, const U* Item)
{
    std::size_t Low = 0;
    std::size_t High = List.size();
    while (Low < High) {
        --High;
        if (List[High] == Item) {
            List.erase(List.begin() + static_cast<std::ptrdiff_t>(High));
            return;
        }
        if (Low < High && List[Low] == Item) {
            List.erase(List.begin() + static_cast<std::ptrdiff_t>(Low));
            return;
        }
        ++Low;
    }
}

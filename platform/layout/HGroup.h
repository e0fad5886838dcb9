/*
 * Turns a constructor's argument list into a horizontal MGroup, taking a leading minimax as the
 * group's own constraint.
 */
#pragma once

#include <MGroup.h>

// Members left to right.
class HGroup : public MGroup {
public:
    template <typename... Members>
    explicit HGroup(const minimax& constraint, Members... members)
        : MGroup(B_HORIZONTAL, &constraint)
    {
        add_members(members...);
    }
    // Drops out when the first argument is a minimax, so such a call can only reach the
    // constructor above.
    template <typename First, typename... Members,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<First>, minimax>>>
    explicit HGroup(First first, Members... members) : MGroup(B_HORIZONTAL, nullptr)
    {
        add_members(first, members...);
    }
};

/*
 * Builds a top-to-bottom group from a null-ended member list, with or without a leading
 * constraint.
 */
#pragma once

#include <MGroup.h>

// Members top to bottom.
class VGroup : public MGroup {
public:
    template <typename... Members>
    explicit VGroup(const minimax& constraint, Members... members) : MGroup(B_VERTICAL, &constraint)
    {
        add_members(members...);
    }
    // Disabled for a leading minimax, which then goes to the constructor above.
    template <typename First, typename... Members,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<First>, minimax>>>
    explicit VGroup(First first, Members... members) : MGroup(B_VERTICAL, nullptr)
    {
        add_members(first, members...);
    }
};

// A row or column of laid-out views. The group owns its members (they are its child views).
// Members are given in the constructor, ended by a null.
#pragma once

#include <type_traits>
#include <vector>

#include <View.h>
#include <layout.h>

class MGroup : public MView, public BView {
public:
    minimax layoutprefs() override;
    BRect layout(BRect rect) override;
    orientation Direction() const { return fDirection; }

protected:
    void Picture(kit::ViewPicture& out) const override;
    MGroup(orientation direction, const minimax* constraint);

    template <typename... Members> void add_members(Members... members)
    {
        bool ended = false;
        (add_member(as_member(members), &ended), ...);
    }

private:
    template <typename T> static MView* as_member(T* member)
    {
        static_assert(std::is_base_of_v<MView, T>, "a group's members are laid-out views");
        return member;
    }
    static MView* as_member(std::nullptr_t) { return nullptr; }
    // A literal 0 or NULL ends the list as well.
    static MView* as_member(long) { return nullptr; }
    static MView* as_member(int) { return nullptr; }
    void add_member(MView* member, bool* ended);

    orientation fDirection;
    std::vector<MView*> fMembers; // also child views, owned as such
};

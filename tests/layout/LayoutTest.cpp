// How a group shares its room among its members: by weight, each between its minimum and its
// maximum, in whole pixels, with what rounding leaves going one pixel at a time to the first
// members that can still grow.
#include <HGroup.h>
#include <MButton.h>
#include <Message.h>
#include <MStringView.h>
#include <MTextControl.h>
#include <VGroup.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Display.h"
#include "ScriptedDisplay.h"

namespace {

constexpr float kBig = 100000;

// A member's limits along the group's axis.
struct Limits {
    float min;
    float max;
    float weight;
};

class Distribution : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed text measures, whatever display this process would choose by itself.
        kit::install_display(
            std::make_unique<kit::ScriptedDisplay>(kit::ScriptedDisplay::Options()));
    }

    // Lays out a group of members that need nothing for themselves (empty groups), so their
    // limits are the constraint's alone, in `inner` pixels along its axis plus the gaps between
    // them; answers the members' sizes along that axis, after checking that they sit side by side.
    std::vector<float> share(orientation direction, float inner, const std::vector<Limits>& limits)
    {
        bool vertical = direction == B_VERTICAL;
        std::vector<HGroup*> members;
        for (const Limits& l : limits) {
            minimax constraint = vertical ? minimax(-1, l.min, -1, l.max, l.weight)
                                          : minimax(l.min, -1, l.max, -1, l.weight);
            members.push_back(new HGroup(constraint, 0));
        }
        std::unique_ptr<MGroup> group;
        if (vertical)
            group.reset(members.size() == 2 ? new VGroup(members[0], members[1], 0)
                                            : new VGroup(members[0], members[1], members[2], 0));
        else
            group.reset(members.size() == 2 ? new HGroup(members[0], members[1], 0)
                                            : new HGroup(members[0], members[1], members[2], 0));
        float spacing = kit::display().metrics().spacing;
        float length = inner + spacing * static_cast<float>(members.size() - 1);
        group->layoutprefs();
        group->layout(vertical ? BRect(0, 0, 199, length - 1) : BRect(0, 0, length - 1, 199));

        std::vector<float> sizes;
        float next = 0;
        for (HGroup* member : members) {
            BRect frame = member->Frame();
            EXPECT_EQ(vertical ? frame.top : frame.left, next) << "member " << sizes.size();
            float size = (vertical ? frame.Height() : frame.Width()) + 1;
            sizes.push_back(size);
            next += size + spacing;
        }
        return sizes;
    }
};

TEST_F(Distribution, WeightsAndLimitsShareTheRoomToThePixel)
{
    struct Case {
        const char* label;
        orientation direction;
        float inner;
        std::vector<Limits> limits;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"equal weights: the two spare pixels go to the first two",
         B_HORIZONTAL,
         92,
         {{0, kBig, 1}, {0, kBig, 1}, {0, kBig, 1}},
         {31, 31, 30}},
        {"weight 3 takes three times what weight 1 takes",
         B_HORIZONTAL,
         400,
         {{0, kBig, 1}, {0, kBig, 3}},
         {100, 300}},
        {"weights below 1", B_HORIZONTAL, 200, {{0, kBig, 0.5f}, {0, kBig, 1.5f}}, {50, 150}},
        {"a member held at its maximum leaves the rest to the others",
         B_HORIZONTAL,
         200,
         {{0, kBig, 1}, {0, 50, 2}},
         {150, 50}},
        {"a spare pixel passes over a member at its maximum",
         B_HORIZONTAL,
         71,
         {{0, 10, 1}, {0, kBig, 1}, {0, kBig, 1}},
         {10, 31, 30}},
        {"weight 0 keeps its minimum and gets no spare pixel",
         B_HORIZONTAL,
         101,
         {{20, kBig, 0}, {0, kBig, 1}, {0, kBig, 1}},
         {20, 41, 40}},
        {"a minimum above the fair share is kept, the rest goes to the others",
         B_HORIZONTAL,
         100,
         {{60, kBig, 1}, {0, kBig, 1}},
         {60, 40}},
        {"room beyond every maximum stays empty",
         B_HORIZONTAL,
         100,
         {{0, 10, 1}, {0, 20, 1}},
         {10, 20}},
        {"top to bottom by weight, the spare pixel to the first",
         B_VERTICAL,
         301,
         {{20, kBig, 1}, {20, kBig, 2}},
         {101, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(share(c.direction, c.inner, c.limits), c.expected) << c.label;
}

// Buttons, fields and lines of text are as tall as their line, whatever height their constraint
// allows: a group of nothing else cannot grow taller, and height it is given all the same stays
// empty around them (below them in a column, above and below them in a row).
TEST_F(Distribution, OneLineWidgetsKeepTheirHeight)
{
    const kit::Metrics& m = kit::display().metrics();
    const minimax roomy(-1, -1, 1000000, 1000000, 1.0);
    auto* button = new MButton("Ok", new BMessage('ok  '), nullptr, roomy);
    auto* line = new MStringView("Command", B_ALIGN_LEFT, minimax(10, 10, 65536, 65536, 1.0));
    auto* field = new MTextControl("", "");
    auto* row = new HGroup(minimax(-1, -1, -1, -1, 1.0), line, button, 0);
    VGroup column(field, row, 0);
    minimax limits = column.layoutprefs();
    float rowHeight = m.button_height;
    EXPECT_EQ(limits.mini.y, m.field_height + m.spacing + rowHeight);
    EXPECT_EQ(limits.maxi.y, limits.mini.y) << "nothing in it can grow taller";
    EXPECT_GT(limits.maxi.x, 1e5f) << "the field and the button still grow wider";

    column.layout(BRect(0, 0, 399, 299));
    EXPECT_EQ(field->Frame(), BRect(0, 0, 399, m.field_height - 1));
    EXPECT_EQ(button->Frame().Height() + 1, m.button_height);
    BRect text = line->Frame();
    EXPECT_EQ(text.Height() + 1, m.line_height);
    EXPECT_EQ(text.top, std::floor((rowHeight - m.line_height) / 2))
        << "a lower member stands on the row's middle line";
    EXPECT_EQ(row->Frame().bottom, limits.mini.y - 1) << "the spare height stays below";
}

} // namespace

// Windows on narrow terminals: at its own width a window keeps the kits' layout; narrower, it
// is laid out again so that nothing is cut off and nothing overlaps, fields shrink, spacers go,
// and buttons keep their labels whole for as long as a button fits at all.
#include <gtest/gtest.h>

#include "CellLayout.h"
#include "Pictures.h"

namespace {

using kit::ViewKind;
using kit::ViewPicture;
using kit::WindowPicture;
using kit::terminal::CellRect;
using kit::terminal::kNarrowestField;
using kit::terminal::lay_out;
using kit::terminal::WindowCells;

// A view at cells (col, row), cols wide and a row high, of its parent, in the kits' pixels.
ViewPicture at(uint64 serial, ViewKind kind, int col, int row, int cols,
               const std::string& label = "")
{
    ViewPicture view;
    view.serial = serial;
    view.kind = kind;
    view.label = label;
    view.frame = BRect(col * 8.f, row * 16.f, (col + cols) * 8.f - 1, (row + 1) * 16.f - 1);
    return view;
}

ViewPicture group(uint64 serial, orientation direction, int col, int row, int cols, int rows,
                  std::vector<ViewPicture> children)
{
    ViewPicture view = at(serial, ViewKind::Group, col, row, cols);
    view.frame.bottom = (row + rows) * 16.f - 1;
    view.direction = direction;
    view.children = std::move(children);
    return view;
}

// Kestrune's editor as the kits lay it out on cells: a pop-up field, a text field and a row of
// five buttons, 57 cells wide.
WindowPicture editor()
{
    WindowPicture window;
    window.title = "Kestrune";
    window.frame = BRect(96, 96, 96 + 57 * 8 - 1, 96 + 7 * 16 - 1);
    std::vector<ViewPicture> buttons;
    int col = 0;
    uint64 serial = 20;
    for (const char* label : {"About", "Delete", "Save", "Preview", "Run"}) {
        int cols = static_cast<int>(std::string(label).size()) + 4;
        buttons.push_back(at(serial++, ViewKind::Button, col, 0, cols, label));
        col += cols + 2;
    }
    buttons.back().is_default = true;
    window.views.push_back(group(
        1, B_VERTICAL, 0, 0, 57, 7,
        {group(2, B_HORIZONTAL, 2, 1, 53, 1, {at(10, ViewKind::MenuField, 0, 0, 53, "Commands")}),
         group(3, B_HORIZONTAL, 2, 3, 53, 1, {at(11, ViewKind::TextField, 0, 0, 53)}),
         group(4, B_HORIZONTAL, 2, 5, 53, 1, buttons)}));
    return window;
}

bool inside(const CellRect& view, const kit::terminal::Box& box)
{
    return view.left > box.left && view.left + view.cols <= box.right() && view.top > box.top &&
           view.top + view.rows <= box.bottom();
}

bool overlap(const CellRect& a, const CellRect& b)
{
    return a.left < b.left + b.cols && b.left < a.left + a.cols && a.top < b.top + b.rows &&
           b.top < a.top + a.rows;
}

TEST(CellLayout, ANarrowWindowIsWholeAndItsWidgetsKeepWhatTheyNeed)
{
    WindowPicture window = editor();
    std::vector<const ViewPicture*> leaves;
    for (const ViewPicture* view : kit::views_of(window)) {
        if (view->children.empty())
            leaves.push_back(view);
    }
    for (int cols : {80, 57, 56, 45, 40, 32, 25, 21}) {
        WindowCells cells = lay_out(window, 24, cols);
        ASSERT_TRUE(cells.fits) << cols;
        EXPECT_EQ(cells.box.cols, std::min(cols, 57)) << cols;
        for (size_t i = 0; i < leaves.size(); i++) {
            const CellRect& a = cells.views.at(leaves[i]->serial);
            EXPECT_TRUE(inside(a, cells.box)) << cols << ": " << leaves[i]->label;
            for (size_t k = i + 1; k < leaves.size(); k++)
                EXPECT_FALSE(overlap(a, cells.views.at(leaves[k]->serial)))
                    << cols << ": " << leaves[i]->label << " and " << leaves[k]->label;
            if (leaves[i]->kind == ViewKind::Button) {
                EXPECT_EQ(a.cols, static_cast<int>(leaves[i]->label.size()) + 4)
                    << cols << ": " << leaves[i]->label << " keeps its label whole";
            }
            if (leaves[i]->kind == ViewKind::TextField) {
                EXPECT_GE(a.cols, 2 + kNarrowestField) << cols;
                EXPECT_EQ(a.cols, cells.box.cols - 4) << cols << ": the field takes the width";
            }
        }
    }
    // At its own width the kits' layout stands, cell for cell.
    WindowCells wide = lay_out(window, 24, 80);
    EXPECT_EQ(wide.box.left, 12);
    EXPECT_EQ(wide.box.rows, 7);
    const CellRect& run = wide.views.at(24);
    EXPECT_EQ(run.left, 12 + 2 + 46);
    EXPECT_EQ(run.top, 6 + 5);
    // Narrower, the buttons go on in rows, and the window grows a row for each.
    EXPECT_EQ(lay_out(window, 24, 40).box.rows, 8);
    EXPECT_EQ(lay_out(window, 24, 21).box.rows, 11);
}

TEST(CellLayout, TooNarrowOrTooLowSaysWhatTheWindowNeeds)
{
    WindowPicture window = editor();
    // The pop-up field with its label is the widest thing that cannot shrink further.
    WindowCells narrow = lay_out(window, 24, 15);
    EXPECT_FALSE(narrow.fits);
    EXPECT_EQ(narrow.needs_cols, 4 + 9 + 2 + 5);
    EXPECT_EQ(narrow.needs_rows, 11);
    WindowCells low = lay_out(window, 6, 40);
    EXPECT_FALSE(low.fits);
    EXPECT_EQ(low.needs_cols, 40);
    EXPECT_EQ(low.needs_rows, 8);
}

TEST(CellLayout, SpacersGiveWayFirstAndTheButtonsStayAtTheRight)
{
    // Solvane's row: three spacers, then two buttons, 43 cells wide in a window of 47.
    WindowPicture window;
    window.frame = BRect(0, 0, 47 * 8 - 1, 3 * 16 - 1);
    window.views.push_back(group(
        1, B_VERTICAL, 0, 0, 47, 3,
        {group(2, B_HORIZONTAL, 2, 1, 43, 1,
               {at(10, ViewKind::StringView, 0, 0, 6), at(11, ViewKind::StringView, 8, 0, 6),
                at(12, ViewKind::StringView, 16, 0, 6), at(13, ViewKind::Button, 24, 0, 9, "About"),
                at(14, ViewKind::Button, 35, 0, 8, "Save")})}));
    for (int cols : {40, 30, 24}) {
        WindowCells cells = lay_out(window, 24, cols);
        const CellRect& save = cells.views.at(14);
        const CellRect& about = cells.views.at(13);
        EXPECT_EQ(save.left + save.cols, cols - 2) << cols;
        EXPECT_EQ(about.left + about.cols + 2, save.left) << cols;
        EXPECT_EQ(save.top, about.top) << cols;
    }
}

} // namespace

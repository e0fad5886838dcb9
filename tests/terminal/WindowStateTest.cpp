// What the terminal display keeps of the windows: typing and focus that the window has not
// handled yet are not undone by an older picture, and what the kits change themselves is
// shown; modal windows take the keys; alerts and menus wait in line.
#include <gtest/gtest.h>

#include "WindowState.h"

namespace {

using kit::ViewKind;
using kit::ViewPicture;
using kit::WindowPicture;
using kit::terminal::ShownWindow;
using kit::terminal::WindowState;

ViewPicture view(uint64 serial, ViewKind kind, std::string text = "", bool focused = false)
{
    ViewPicture v;
    v.serial = serial;
    v.kind = kind;
    v.text = std::move(text);
    v.focused = focused;
    return v;
}

// A window with a text field (1) and a button (2) in a group, made after the window handled
// the input with that stamp.
WindowPicture picture(int32 id, std::string text, uint64 focus, uint64 input = 0,
                      window_feel feel = B_NORMAL_WINDOW_FEEL)
{
    WindowPicture w;
    w.id = id;
    w.input = input;
    w.title = "w" + std::to_string(id);
    w.feel = feel;
    ViewPicture group = view(10, ViewKind::Group);
    group.children.push_back(view(1, ViewKind::TextField, std::move(text), focus == 1));
    group.children.push_back(view(2, ViewKind::Button, "", focus == 2));
    w.views.push_back(group);
    return w;
}

std::string field_text(WindowState& state, int32 id)
{
    return state.find(id)->fields.at(1).edit.text();
}

TEST(WindowState, TypingIsNotUndoneByPicturesThatLagBehind)
{
    WindowState state;
    state.shown(picture(1, "", 1));
    ShownWindow& window = *state.find(1);
    uint64 stamp = 4;
    for (const char* typed : {"l", "ls"}) {
        window.fields.at(1).edit.set(typed);
        state.typed(window, 1, ++stamp);
    }
    // A picture made when the window had handled "l" only: the field keeps "ls".
    state.changed(picture(1, "l", 1, 5));
    EXPECT_EQ(field_text(state, 1), "ls");
    state.changed(picture(1, "ls", 1, 6));
    EXPECT_EQ(field_text(state, 1), "ls");
    // The kits load a command into the field: that shows.
    state.changed(picture(1, "du -sh", 1, 6));
    EXPECT_EQ(field_text(state, 1), "du -sh");
    // Typed since, not handled yet: stays.
    window.fields.at(1).edit.set("du -shx");
    state.typed(window, 1, 7);
    state.changed(picture(1, "du -sh", 1, 6));
    EXPECT_EQ(field_text(state, 1), "du -shx");
}

TEST(WindowState, FocusMovedByTheKeysStaysUntilTheKitsMoveItThemselves)
{
    WindowState state;
    state.shown(picture(1, "", 1));
    ShownWindow& window = *state.find(1);
    state.focused(window, 2, 3);
    state.changed(picture(1, "x", 1, 2)); // made before the window saw the focus move
    EXPECT_EQ(window.focus, 2u);
    state.changed(picture(1, "x", 2, 3));
    EXPECT_EQ(window.focus, 2u);
    state.changed(picture(1, "x", 1, 3)); // the kits' own move
    EXPECT_EQ(window.focus, 1u);
}

TEST(WindowState, AWindowWithoutFocusGivesItToItsFirstControl)
{
    WindowState state;
    EXPECT_EQ(state.shown(picture(1, "", 0)), 1u) << "the kits must hear of it";
    EXPECT_EQ(state.find(1)->focus, 1u);
    EXPECT_EQ(state.shown(picture(2, "", 2)), 0u);
}

TEST(WindowState, ModalWindowsAreOnTopAndTakeTheKeys)
{
    WindowState state;
    state.shown(picture(1, "", 1));
    state.shown(picture(2, "", 1, 0, B_MODAL_APP_WINDOW_FEEL));
    state.shown(picture(3, "", 1));
    EXPECT_EQ(state.active()->id, 2);
    std::vector<ShownWindow*> stack = state.stack();
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack.back()->id, 2);
    state.cycle();
    EXPECT_EQ(state.active()->id, 2) << "no other window while a modal one is up";
    state.closed(2);
    EXPECT_EQ(state.active()->id, 3);
    state.cycle();
    EXPECT_EQ(state.active()->id, 1);
    state.closed(1);
    state.closed(3);
    EXPECT_TRUE(state.empty());
    EXPECT_EQ(state.active(), nullptr);
}

TEST(WindowState, AlertsWaitInLineAndASecondMenuUntilTheFirstIsGone)
{
    WindowState state;
    kit::terminal::Waiter first, second, menuA, menuB;
    kit::AlertRequest alert;
    alert.text = "one";
    alert.buttons = {"No", "Ok"};
    state.open_alert(alert, &first);
    alert.text = "two";
    state.open_alert(alert, &second);
    ASSERT_NE(state.alert(), nullptr);
    EXPECT_EQ(state.alert()->request.text, "one");
    EXPECT_EQ(state.alert_state()->focus, 1) << "the keys start on the last button";
    EXPECT_EQ(state.close_alert(), &first);
    EXPECT_EQ(state.alert()->request.text, "two");
    EXPECT_EQ(state.close_alert(), &second);
    EXPECT_EQ(state.alert(), nullptr);

    kit::MenuRequest menu;
    menu.name = "a";
    state.open_menu(menu, &menuA);
    menu.name = "b";
    state.open_menu(menu, &menuB);
    EXPECT_EQ(state.menu()->request.name, "a");
    EXPECT_EQ(state.close_menu(), &menuA);
    EXPECT_EQ(state.menu()->request.name, "b");
    state.open_alert(alert, &first);
    std::vector<kit::terminal::Waiter*> waiters = state.close_all();
    EXPECT_EQ(waiters, (std::vector<kit::terminal::Waiter*>{&first, &menuB}));
    EXPECT_EQ(state.menu(), nullptr);
}

} // namespace

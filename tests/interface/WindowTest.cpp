// Windows, widgets, menus, alerts and the layout kit, driven through the scripted display in
// this process: the test thread plays the user.
#include <Alert.h>
#include <HGroup.h>
#include <MButton.h>
#include <MPopup.h>
#include <MTextControl.h>
#include <MWindow.h>
#include <Menu.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <VGroup.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "Input.h"
#include "LoopState.h"
#include "Pictures.h"
#include "PictureAccess.h"
#include "ScriptedDisplay.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

// One message as the window saw it, recorded by MessageReceived on the thread that ran it.
struct Received {
    uint32 what;
    std::string marked; // the marked item of the pop-up when the message arrived
    int32 fields;
    thread_id thread;
};

// What a window reports to the test thread. The mutex guards the list, and the single values are
// atomic. The journal must outlive its window, whose destructor still writes here.
struct Journal {
    std::mutex mutex;
    std::vector<Received> messages;
    std::atomic<bool> destroyed{false};
    std::atomic<thread_id> destructorThread{-1};
    // Starts at -2 so that an unanswered alert cannot be taken for button 0 or 1.
    std::atomic<int32> alertAnswer{-2};

    // Returns a copy and leaves the list as it is, so a later call sees the earlier messages again
    // unless the test clears them.
    std::vector<Received> take()
    {
        std::lock_guard lock(mutex);
        return messages;
    }
};

minimax button_size() { return minimax(-1, -1, 1000000, 1000000, 1.0); }

// A small editor: a pop-up of three items, a text field, three buttons.
class TestWindow : public MWindow {
public:
    // The frame given here is a mere placeholder of two pixels each way at (100,100). Show keeps
    // that corner and takes the size from the tree.
    TestWindow(Journal* journal, const char* title = "Test",
               window_feel feel = B_NORMAL_WINDOW_FEEL)
        : MWindow(BRect(100, 100, 101, 101), title, B_TITLED_WINDOW_LOOK, feel, B_NOT_ZOOMABLE),
          fJournal(journal)
    {
        // The 0 at the end of each group closes its list of children. The pointers the tests need
        // are assigned within the arguments, while the tree is being built.
        AddChild(new VGroup(
            new HGroup(minimax(-1, -1, -1, -1, 1.0), popup = new MPopup("Choice", nullptr), 0),
            new HGroup(minimax(-1, -1, -1, -1, 1.0), field = new MTextControl("", ""), 0),
            new HGroup(minimax(-1, -1, -1, -1, 1.0),
                       new MButton("One", new BMessage('one '), nullptr, button_size()),
                       new MButton("Alert", new BMessage('alrt'), nullptr, button_size()),
                       ok = new MButton("Ok", new BMessage('ok  '), nullptr, button_size()), 0),
            0));
        // The first and third items share a label on purpose: a test can then tell whether an item
        // was picked by its place or by its text.
        menu = popup->Menu();
        for (const char* label : {"first", "second", "first"})
            menu->AddItem(new BMenuItem(label, new BMessage('popu')));
        menu->ItemAt(0)->SetMarked(true);
        ok->MakeDefault(true);
        field->MakeFocus(true);
    }
    // The thread is stored before the flag, so whoever sees destroyed as true also finds the
    // thread that ran the destructor.
    ~TestWindow() override
    {
        fJournal->destructorThread = find_thread(nullptr);
        fJournal->destroyed = true;
    }
    void MessageReceived(BMessage* message) override
    {
        // Read before anything below can change the window, so the record shows which item was
        // already marked when the message came in.
        BMenuItem* marked = menu->FindMarked();
        {
            // The lock ends with this block. Go below holds up the window thread until the user
            // answers, and a mutex still held then would make take() on the test thread wait as
            // well.
            std::lock_guard lock(fJournal->mutex);
            fJournal->messages.push_back({message->what, marked ? marked->Label() : "",
                                          message->CountNames(B_ANY_TYPE), find_thread(nullptr)});
        }
        if (message->what == 'alrt')
            fJournal->alertAnswer = (new BAlert(nullptr, "Sure?", "No", "Yes", nullptr))->Go();
        if (message->what == 'fcs ')
            popup->MakeFocus(true);
        if (message->what == 'fcs1')
            field->MakeFocus(true);
        // Kept last because Quit destroys the window: no member may be touched after it.
        if (message->what == 'quit')
            Quit();
    }

    MPopup* popup;
    BMenu* menu;
    MTextControl* field;
    MButton* ok;

private:
    Journal* fJournal;
};

class WindowTest : public ::testing::Test {
protected:
    // Gives the test a fresh display. The raw pointer is fetched before the move, since
    // install_display takes over the unique_ptr and the tests still need to drive the display.
    void SetUp() override
    {
        kit::ScriptedDisplay::Options options;
        options.timeout = 5s;
        auto display = std::make_unique<kit::ScriptedDisplay>(options);
        fDisplay = display.get();
        kit::install_display(std::move(display));
    }

    // Asks windows that a failed test left open to quit, then polls up to 500 times for 10000
    // microseconds, about 5 seconds, before it reports those still there.
    void TearDown() override
    {
        for (int32 id : kit::window_ids())
            kit::post_to_looper(id, std::make_unique<BMessage>(B_QUIT_REQUESTED));
        for (int i = 0; i < 500 && !kit::window_ids().empty(); i++)
            snooze(10000);
        EXPECT_TRUE(kit::window_ids().empty()) << "windows left behind";
    }

    // perform answers an empty string on success and the error otherwise. A failed ASSERT here
    // leaves this helper but not the test that called it, which runs on with its next line.
    void act(const std::string& line) { ASSERT_EQ(fDisplay->perform(line), "") << line; }
    std::string transcript() { return fDisplay->transcript(); }

    kit::ScriptedDisplay* fDisplay;
    test::Watchdog fWatchdog{60s};
};

TEST_F(WindowTest, ShowSizesToTheTreeKeepsTheCornerAndShowsTheTree)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    act("window \"Test\"");
    std::string text = transcript();
    // The text stops at the opening bracket of the far corner, because that corner depends on the
    // size the tree asks for.
    EXPECT_NE(text.find("show \"Test\" (100,100)-("), std::string::npos) << text;
    // Indentation shows the depth in the tree. The marked item, the focus and the default button
    // are those set in the constructor of TestWindow.
    const char* tree =
        "  vgroup\n"
        "    hgroup minimax(-1, -1, -1, -1, 1)\n"
        "      menufield \"Choice\" = \"first\" items: \"first\" \"second\" \"first\"\n"
        "    hgroup minimax(-1, -1, -1, -1, 1)\n"
        "      textfield \"\" = \"\" focus\n"
        "    hgroup minimax(-1, -1, -1, -1, 1)\n"
        "      button \"One\" minimax(-1, -1, 1000000, 1000000, 1)\n"
        "      button \"Alert\" minimax(-1, -1, 1000000, 1000000, 1)\n"
        "      button \"Ok\" default minimax(-1, -1, 1000000, 1000000, 1)\n";
    EXPECT_NE(text.find(tree), std::string::npos) << text;
    act("close \"Test\"");
    act("gone \"Test\"");
}

TEST_F(WindowTest, InputReachesTheWindowThreadAsTheUserWouldCauseIt)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    thread_id windowThread = window->Thread();
    act("press \"Test\" \"One\"");
    act("choose \"Test\" \"Choice\" #3");
    act("type \"Test\" #1 \"ls -l\"");
    act("enter \"Test\"");
    act("send \"Test\" 'xyzw'");
    // Read without waiting, so this relies on perform returning once the window thread has dealt
    // with the input. Five actions give four messages, as typing into the field sends none.
    std::vector<Received> got = journal.take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].what, 'one ');
    EXPECT_EQ(got[0].fields, 0) << "a button's message is bare";
    EXPECT_EQ(got[1].what, 'popu');
    EXPECT_EQ(got[1].marked, "first") << "the third item (also \"first\") is marked first";
    EXPECT_EQ(got[2].what, 'ok  ') << "Enter presses the default button";
    EXPECT_EQ(got[3].what, 'xyzw');
    for (const Received& r : got)
        EXPECT_EQ(r.thread, windowThread);
    std::string text = transcript();
    // The transcript gives the place as well as the label, which tells the third item from the
    // first one of the same name.
    EXPECT_NE(text.find("mark \"Test\" \"Choice\" \"first\" #3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("text \"Test\" #1 \"ls -l\"\n"), std::string::npos) << text;
    act("send \"Test\" 'quit'");
    act("gone \"Test\"");
    EXPECT_TRUE(journal.destroyed);
    EXPECT_EQ(journal.destructorThread, windowThread) << "a window dies on its own thread";
}

// A long command in a text field is held by the field once: every picture of the window
// shares the field's own text, however often the window changes.
TEST_F(WindowTest, PicturesShareTheTextOfAFieldInsteadOfCopyingIt)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    act("window \"Test\"");
    std::string command(1 << 20, 'x');
    kit::WindowPicture first, second;
    ASSERT_TRUE(window->Lock());
    window->field->SetText(command.c_str());
    kit::WindowAccess::picture(*window, first);
    // Moves the mark from the first item to the second, so the two pictures differ in something
    // other than the text.
    window->popup->Menu()->ItemAt(1)->SetMarked(true); // the window changes otherwise
    kit::WindowAccess::picture(*window, second);
    const char* held = window->field->Text();
    window->Unlock();
    // The field has an empty label, so it is looked up by its number, the first text field of the
    // window.
    const kit::ViewPicture* a = kit::find_view(first, kit::ViewKind::TextField, {"", 1});
    const kit::ViewPicture* b = kit::find_view(second, kit::ViewKind::TextField, {"", 1});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->text, command);
    // Compares addresses, not contents: equal text in a second buffer would fail. The pointer
    // taken under the lock is not read through here.
    EXPECT_EQ(a->text.c_str(), held) << "the picture holds the field's own text";
    EXPECT_TRUE(a->text.shares(b->text));
    act("close \"Test\"");
}

// What a display sends for a key in a long command is the edited text itself: the field takes
// it as it is, and the window's pictures show that very text, so that nothing on the way from
// the key to the screen copies or compares the command.
TEST_F(WindowTest, ATypedTextIsTakenAsItIsAndSharedOnToThePictures)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    act("window \"Test\"");
    kit::WindowPicture picture;
    ASSERT_TRUE(window->Lock());
    kit::WindowAccess::picture(*window, picture);
    window->Unlock();
    const kit::ViewPicture* field = kit::find_view(picture, kit::ViewKind::TextField, {"", 1});
    ASSERT_NE(field, nullptr);
    // 4194304 bytes with five more put in at the middle, offset 2097152, so the text is an edited
    // one and not a single plain string.
    kit::SharedText typed =
        kit::SharedText(std::string(1 << 22, 'x')).replaced(1 << 21, 1 << 21, "typed");
    ASSERT_EQ(kit::input::set_text(picture.id, field->serial, typed), B_OK);
    // Taken after set_text, so the stamp covers that input. The window handles it on its own
    // thread, and a picture whose input count has reached the stamp already shows its effect.
    uint64 stamp = kit::input::sent();
    while (true) {
        ASSERT_TRUE(window->Lock());
        kit::WindowAccess::picture(*window, picture);
        window->Unlock();
        if (picture.input >= stamp)
            break;
        // Sleeps with the window unlocked, so that its thread can get on with the input.
        snooze(1000);
    }
    // Looked up again because the loop has refilled the picture, and the earlier pointer led into
    // its old contents.
    field = kit::find_view(picture, kit::ViewKind::TextField, {"", 1});
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->text.shares(typed));
    ASSERT_TRUE(window->Lock());
    std::string held = window->field->Text();
    window->Unlock();
    EXPECT_EQ(held.size(), (1u << 22) + 5);
    EXPECT_EQ(held.substr(1 << 21, 7), "typedxx");
    act("close \"Test\"");
}

TEST_F(WindowTest, TheTranscriptFollowsTheFocus)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    // The field has the focus from the start, so going to the pop-up and back makes two real
    // changes, and each shows up right after the action that caused it.
    act("send \"Test\" 'fcs '");
    act("send \"Test\" 'fcs1'");
    EXPECT_NE(transcript().find("> send \"Test\" 'fcs '\nfocus \"Test\" \"Choice\"\n"
                                "> send \"Test\" 'fcs1'\nfocus \"Test\" #1\n"),
              std::string::npos)
        << transcript();
    act("close \"Test\"");
}

TEST_F(WindowTest, ClosingRunsQuitRequestedAndTheDestructorOnTheWindowThread)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    // Fetched while the window still exists: after the close the pointer must not be used. Waiting
    // for the thread to end then makes sure the destructor has run before the journal is read.
    thread_id thread = window->Thread();
    act("close \"Test\"");
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_TRUE(journal.destroyed);
    EXPECT_NE(transcript().find("hide \"Test\"\n"), std::string::npos);
    EXPECT_TRUE(journal.take().empty()) << "B_QUIT_REQUESTED is not a MessageReceived";
}

TEST_F(WindowTest, AlertBlocksTheWindowThreadAndAnswersTheButtonPressed)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    act("press \"Test\" \"Alert\"");
    // A wrong label is refused with the buttons there are, and the alert stays open, so the next
    // line can still answer it.
    EXPECT_EQ(fDisplay->perform("alert \"Maybe\""),
              "alert \"Maybe\": the alert \"Sure?\" has no button \"Maybe\" (it has \"No\", "
              "\"Yes\")");
    act("alert \"Yes\"");
    // Go answers the index of the button, counted from 0: No is 0 and Yes is 1.
    EXPECT_EQ(journal.alertAnswer, 1);
    EXPECT_NE(transcript().find("alert \"Sure?\" [No] [Yes]\n> alert \"Yes\"\nanswer \"Yes\"\n"),
              std::string::npos)
        << transcript();
    act("close \"Test\"");
}

TEST_F(WindowTest, AModalWindowKeepsInputFromTheOthers)
{
    Journal journal;
    Journal modalJournal;
    auto* window = new TestWindow(&journal);
    window->Show();
    act("window \"Test\"");
    auto* modal = new TestWindow(&modalJournal, "Modal", B_MODAL_APP_WINDOW_FEEL);
    modal->Show();
    // The press is meant to fail, so a short timeout spares the test the full five seconds. It is
    // put back at once for the actions that must succeed.
    fDisplay->set_timeout(300ms);
    std::string error = fDisplay->perform("press \"Test\" \"One\"");
    fDisplay->set_timeout(5s);
    EXPECT_NE(error.find("takes no input while the window \"Modal\" is open"), std::string::npos)
        << error;
    EXPECT_TRUE(journal.take().empty());
    act("send \"Test\" 'xyzw'");
    ASSERT_EQ(journal.take().size(), 1u) << "a message from another program is no user input";
    journal.messages.clear();
    act("press \"Modal\" \"One\"");
    act("close \"Modal\"");
    act("press \"Test\" \"One\"");
    // Counts just the press made after the modal window closed: the refused one never arrived and
    // the sent message was cleared above.
    EXPECT_EQ(journal.take().size(), 1u);
    act("close \"Test\"");
}

TEST_F(WindowTest, PopUpMenuGoAnswersTheChosenItemOrNull)
{
    struct Case {
        const char* action;
        const char* chosen; // null: dismissed
        const char* line;
    };
    for (const Case& c :
         {Case{"menu \"b\"", "b", "chose \"b\"\n"}, Case{"menu #1", "a", "chose \"a\"\n"},
          Case{"dismiss", nullptr, "dismissed\n"}}) {
        BPopUpMenu menu("list", true, true, B_ITEMS_IN_COLUMN);
        menu.AddItem(new BMenuItem("a", nullptr));
        menu.AddItem(new BMenuItem("b", nullptr));
        menu.AddSeparatorItem();
        // A value that is neither null nor an item, so a null found later must have come from Go.
        BMenuItem* result = reinterpret_cast<BMenuItem*>(1);
        // Go blocks until the user has chosen or dismissed, so it runs on a thread of its own
        // while the test thread plays the user. The join comes before result is read, and the
        // menu, which holds the items, is still alive then.
        std::thread user([&] { result = menu.Go(BPoint(100, 100), false, true, false); });
        act(c.action);
        user.join();
        if (c.chosen == nullptr) {
            EXPECT_EQ(result, nullptr);
        } else {
            ASSERT_NE(result, nullptr) << c.action;
            EXPECT_STREQ(result->Label(), c.chosen);
        }
        EXPECT_NE(transcript().find(std::string("menu \"list\" at (100,100): \"a\" \"b\" ---\n> ") +
                                    c.action + "\n" + c.line),
                  std::string::npos)
            << transcript();
    }
    // A separator cannot be chosen, so a menu with nothing else refuses #1. It stays open after
    // that, and without the dismissal the join would wait forever.
    BPopUpMenu menu("list");
    menu.AddSeparatorItem();
    std::thread user([&] { menu.Go(BPoint(0, 0)); });
    EXPECT_NE(fDisplay->perform("menu #1").find("has no item #1 that can be chosen"),
              std::string::npos);
    act("dismiss");
    user.join();
}

// The buttons' constraint allows them a height of 1000000: one-line widgets keep their height
// all the same, so the window, which holds nothing else, cannot be made taller.
TEST_F(WindowTest, ButtonsShareTheirRowAndTheFieldGrowsWithTheWindow)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    ASSERT_TRUE(window->Lock());
    float height = window->Frame().Height();
    float buttonHeight = window->ok->Frame().Height();
    window->Unlock();
    act("resize \"Test\" 599 199");
    ASSERT_TRUE(window->Lock());
    // Sizes are given as in BRect, right minus left: 599 from a left edge of 100 ends at 699. The
    // height asked for is ignored, as one-line widgets do not grow.
    EXPECT_EQ(window->Frame(), BRect(100, 100, 699, 100 + height));
    float minWidth, minHeight, maxWidth, maxHeight;
    window->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight);
    // Limits count pixels while Height() is bottom minus top, hence the 1: a frame from 100 to 159
    // has a height of 59 and covers 60 pixels.
    EXPECT_EQ(minHeight, height + 1);
    EXPECT_EQ(maxHeight, height + 1) << "the display is told the window cannot grow taller";
    EXPECT_GE(maxWidth, 1e6f);
    // The group of all rows is the window's one child, and its third child is the row of buttons.
    BView* row = window->ChildAt(0)->ChildAt(2);
    float first = row->ChildAt(0)->Frame().Width();
    for (int32 i = 1; i < row->CountChildren(); i++) {
        // One pixel of leeway, since a row's width need not divide evenly by three.
        EXPECT_NEAR(row->ChildAt(i)->Frame().Width(), first, 1.0f);
        EXPECT_EQ(row->ChildAt(i)->Frame().Height(), buttonHeight);
    }
    float fieldWidth = window->field->Frame().Width();
    EXPECT_GT(fieldWidth, 500);
    window->Unlock();
    act("resize \"Test\" 10 10");
    ASSERT_TRUE(window->Lock());
    // Mind the order: SizeLimits takes both minimums first, while GetSizeLimits above takes the
    // two widths and then the two heights.
    window->SizeLimits(&minWidth, &minHeight, &maxWidth, &maxHeight);
    EXPECT_EQ(window->Frame().Width() + 1, minWidth) << "a window is never smaller than its tree";
    window->Unlock();
    act("move \"Test\" -20 30");
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->Frame().LeftTop(), BPoint(-20, 30));
    window->Unlock();
    EXPECT_NE(transcript().find("frame \"Test\" (-20,30)-("), std::string::npos);
    act("close \"Test\"");
}

TEST_F(WindowTest, AnotherThreadHoldingTheLockMayChangeTheMenu)
{
    Journal journal;
    auto* window = new TestWindow(&journal);
    window->Show();
    act("window \"Test\"");
    // Adding and marking happen under one lock, so the window thread cannot see the item half set
    // up. The join makes sure the item is there before the user chooses it.
    std::thread other([&] {
        ASSERT_TRUE(window->menu->LockLooper());
        auto* item = new BMenuItem("third", new BMessage('popu'));
        window->menu->AddItem(item);
        item->SetMarked(true);
        window->menu->UnlockLooper();
    });
    other.join();
    act("choose \"Test\" \"Choice\" \"third\"");
    std::vector<Received> got = journal.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].marked, "third");
    std::string text = transcript();
    EXPECT_NE(text.find("items \"Test\" \"Choice\": \"first\" \"second\" \"first\" \"third\"\n"),
              std::string::npos)
        << text;
    act("close \"Test\"");
}

} // namespace

// How a window on the desktop shows the kit's pictures while its user acts: a picture made
// before the kit saw the user's latest typing or move does not undo it, however late it comes;
// one made after it shows what the kit holds.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "Input.h"
#include "QtDialogs.h"
#include "QtWindow.h"
#include "TestSupport.h"
#include "WidgetTags.h"

namespace {

// One application for the test program, gone before the program ends (so that what Qt's font
// library holds is given back). Its screen is a small one, 512 x 384 (a screen of 1024 x 768
// scaled by 2), which an alert must fit.
class Application : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string config = fDir / "screen.json";
        test::write_file(config, R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 512,
                                    "height": 384, "logicalDpi": 96, "dpr": 1}]})");
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str());
        fApp = std::make_unique<QApplication>(fArgc, fArgv);
    }
    void TearDown() override { fApp.reset(); }

private:
    test::TempDir fDir;
    int fArgc = 1;
    char fName[16] = "qt_window_test";
    char* fArgv[2] = {fName, nullptr};
    std::unique_ptr<QApplication> fApp;
};

const auto* gApplication = ::testing::AddGlobalTestEnvironment(new Application);

// A window with one text field. Its id names no window of the kits: the input it sends goes
// nowhere, but is stamped all the same.
kit::WindowPicture picture(const std::string& text, uint64 input, BRect frame)
{
    static uint64 version = 0;
    kit::WindowPicture w;
    w.id = 999999;
    w.version = ++version;
    w.input = input;
    w.title = "Typing";
    w.frame = frame;
    kit::ViewPicture field;
    field.serial = 1;
    field.kind = kit::ViewKind::TextField;
    field.text = text;
    field.focused = true;
    field.frame = BRect(6, 6, 200, 27);
    w.views = {field};
    return w;
}

const BRect kFrame(100, 100, 300, 150);

TEST(DesktopWindow, APictureShowsTheTextOnlyOnceTheKitHasSeenTheLatestTyping)
{
    kit::Metrics metrics;
    kit::qt::KitWindow window(metrics, picture("", 0, kFrame));
    window.present();
    auto* edit = window.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, 'a');
    uint64 first = kit::input::sent();
    QTest::keyClicks(edit, "bc");
    uint64 last = kit::input::sent();
    ASSERT_GT(last, first) << "each keystroke is an input of its own";

    window.apply(picture("a", first, kFrame));
    EXPECT_EQ(edit->text(), "abc") << "made before the kit saw \"bc\"";
    edit->setCursorPosition(1);
    window.apply(picture("abc", last, kFrame));
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_EQ(edit->cursorPosition(), 1) << "the user's own text coming back is not put in again";
    window.apply(picture("ABC", last, kFrame));
    EXPECT_EQ(edit->text(), "ABC") << "the kit changed it after it saw the typing";
}

TEST(DesktopWindow, APictureMovesTheWindowOnlyOnceTheKitHasSeenTheUsersMove)
{
    kit::Metrics metrics;
    kit::qt::KitWindow window(metrics, picture("", 0, kFrame));
    window.present();
    uint64 before = kit::input::sent();
    window.windowHandle()->setPosition(300, 200); // the user drags it
    QApplication::processEvents();
    uint64 moved = kit::input::sent();
    ASSERT_GT(moved, before) << "the move went to the kit";

    window.apply(picture("", moved - 1, kFrame));
    EXPECT_EQ(window.geometry().topLeft(), QPoint(300, 200)) << "a picture from before the move";
    window.apply(picture("", moved, BRect(300, 200, 500, 250)));
    EXPECT_EQ(window.geometry().topLeft(), QPoint(300, 200));
    window.apply(picture("", moved, BRect(40, 50, 240, 100)));
    EXPECT_EQ(window.geometry().topLeft(), QPoint(40, 50)) << "the kit moved it afterwards";
}

// A line edit holds at most maxLength characters. A longer text (a long command loaded into
// the editor) is shown cut, and typing into the cut text would hand it to the kit, which Save
// would then store: such a field takes no typing, and the kit keeps the whole text.
TEST(DesktopWindow, ATextLongerThanTheFieldHoldsIsShownCutAndTakesNoTyping)
{
    struct Case {
        const char* what;
        std::string text;
        bool cut;
    };
    const Case cases[] = {
        {"within what it holds", std::string(30000, 'x'), false},
        {"longer", std::string(40000, 'x') + "end", true},
        {"longer in characters, not in the bytes converted",
         [] {
             std::string text;
             for (int i = 0; i < 40000; i++)
                 text += "\u00e9";
             return text;
         }(),
         true},
        {"far longer", std::string(1 << 20, 'y'), true},
    };
    for (const Case& c : cases) {
        kit::Metrics metrics;
        kit::qt::KitWindow window(metrics, picture(c.text, 0, kFrame));
        window.present();
        auto* edit = window.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QString whole = QString::fromStdString(c.text);
        EXPECT_EQ(edit->text(), whole.left(edit->maxLength())) << c.what;
        EXPECT_EQ(edit->isReadOnly(), c.cut) << c.what;
        EXPECT_EQ(edit->cursorPosition(), 0) << c.what << ": the start is shown";
        uint64 before = kit::input::sent();
        edit->setCursorPosition(0);
        QTest::keyClick(edit, 'a');
        EXPECT_EQ(kit::input::sent() != before, !c.cut) << c.what << ": typing reached the kit";

        window.apply(picture("short", kit::input::sent(), kFrame));
        EXPECT_EQ(edit->text(), "short") << c.what;
        EXPECT_FALSE(edit->isReadOnly()) << c.what << ": a text it holds can be typed into again";
    }
}

// An alert's text is broken into lines at blanks outside double quotes only, where a line has
// one: a quoted path stays whole, blanks in it included. It is copied as it is, and Escape
// dismisses an alert that has one button.
TEST(DesktopAlert, TextBreaksAtBlanksCopiesWholeAndEscapeDismisses)
{
    std::string text = "This is how the command will look, if run:\nls -l";
    for (int i = 0; i < 40; i++)
        text += " \"/tmp/a " + std::string(static_cast<size_t>(i * 7 % 20), 'b') +
                "/with-dashes/file-" + std::to_string(i) + ".txt\"";
    text += " \"/" + std::string(300, 'x') + "\""; // longer than a line: broken anywhere
    kit::AlertRequest request;
    request.text = text;
    request.buttons = {"Ok"};
    request.escape = 0;
    int answer = -2;
    auto* box = new kit::qt::AlertBox(request, nullptr, [&](int32 index) { answer = index; });
    QTextEdit* shown = nullptr;
    for (QTextEdit* part : box->findChildren<QTextEdit*>())
        shown = part;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property(kit::qt::kAlertTextTag).toString().toStdString(), text);

    int breaks = 0;
    for (QTextBlock block = shown->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        QString inBlock = block.text().remove(QChar(0x2060));
        for (int i = 1; i < layout->lineCount(); i++) {
            QString before = block.text().left(layout->lineAt(i).textStart()).remove(QChar(0x2060));
            breaks++;
            if (before.size() > inBlock.size() - 305)
                continue; // inside the overlong path
            EXPECT_TRUE(before.endsWith(' ') && before.count('"') % 2 == 0)
                << "a line breaks after: " << before.right(30).toStdString();
        }
    }
    EXPECT_GT(breaks, 20) << "the text is wrapped";

    shown->selectAll();
    shown->copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
    EXPECT_EQ(answer, 0);
    QApplication::processEvents(); // the box deletes itself later
}

// An alert's text is shown whole as long as the screen has the room for it and the box around
// it; only a text taller than that scrolls, and the box stays on the screen either way: a long
// line is broken, however narrow the screen.
TEST(DesktopAlert, ATextThatFitsTheScreenIsShownWholeOnlyALongerOneScrolls)
{
    QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    int line = QFontMetrics(QApplication::font()).lineSpacing();
    struct Case {
        const char* what;
        double share; // of the screen's height that the text's lines take
        bool scrolls;
    };
    const Case cases[] = {
        {"lines for two thirds of the screen's height", 2.0 / 3, false},
        {"lines for twice the screen's height", 2.0, true},
        {"one line of words three times as wide as the screen", 0, false},
    };
    for (const Case& c : cases) {
        std::string text = "line";
        for (int i = 1; i < static_cast<int>(area.height() * c.share / line); i++)
            text += "\nline " + std::to_string(i);
        while (c.share == 0 &&
               QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(text)) <
                   3 * area.width())
            text += " words";
        kit::AlertRequest request;
        request.text = text;
        request.buttons = {"Ok"};
        auto* box = new kit::qt::AlertBox(request, nullptr, [](int32) {});
        QTextEdit* shown = box->findChild<QTextEdit*>();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->verticalScrollBar()->maximum() > 0, c.scrolls) << c.what;
        EXPECT_TRUE(area.contains(box->frameGeometry())) << c.what << ": on the screen";
        box->press(0);
        QApplication::processEvents();
    }
}

} // namespace

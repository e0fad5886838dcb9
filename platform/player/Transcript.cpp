/*
 * Makes transcript text from pictures of windows, alerts and menus and writes it to a file or into
 * memory. Window lines are streamed: show_lines and change_lines push pieces through a
 * LineSink::Line, whose destructor ends the line, into either Collected, which keeps strings, or
 * Transcript::Sink, which feeds the transcript. Alert, menu and hide lines are built as whole
 * strings and go in through write. A Sink is used with the transcript's mutex held, so the lines
 * of one call stay together.
 */
#include "Transcript.h"

#include <cmath>
#include <unistd.h>

#include "Pictures.h"
#include "Script.h"

namespace kit {

using script::quote;

namespace {

// Begins with its own space so that it can follow any view's text, and is empty when no limits are
// set.
std::string limits_text(const SizeLimits& limits)
{
    if (!limits.set)
        return "";
    return " minimax(" + number_text(limits.min_width) + ", " + number_text(limits.min_height) +
           ", " + number_text(limits.max_width) + ", " + number_text(limits.max_height) + ", " +
           number_text(limits.weight) + ")";
}

const char* alignment_text(alignment align)
{
    switch (align) {
    case B_ALIGN_RIGHT:
        return "right";
    case B_ALIGN_CENTER:
        return "center";
    default:
        return "left";
    }
}

// What one view's line says, without indentation.
void view_text(const ViewPicture& view, LineSink::Line& line)
{
    // The kind decides how the line begins; what follows has a fixed order: disabled, focus, then
    // the limits.
    switch (view.kind) {
    case ViewKind::Group:
        line << (view.direction == B_VERTICAL ? "vgroup" : "hgroup");
        break;
    case ViewKind::Border:
        line << "border " << quoted(view.label);
        break;
    case ViewKind::Button:
        line << "button " << quoted(view.label);
        if (view.is_default)
            line << " default";
        break;
    case ViewKind::TextField:
        line << "textfield " << quoted(view.label) << " = " << quoted(view.text);
        break;
    case ViewKind::StringView:
        line << "string " << quoted(view.text) << " " << alignment_text(view.align);
        break;
    case ViewKind::MenuField:
        line << "menufield " << quoted(view.label) << " = " << quoted(view.text)
             << " items: " << items_text(view.items);
        break;
    case ViewKind::Plain:
        line << "view";
        break;
    }
    if (!view.enabled)
        line << " disabled";
    if (view.focused)
        line << " focus";
    line << limits_text(view.limits);
}

// The widget tree, one line a view, indented by depth; with the widgets' frames in the window
// for the widget style.
void tree_lines(const std::vector<ViewPicture>& views, int depth, BPoint origin,
                TranscriptStyle style, LineSink& out)
{
    for (const ViewPicture& view : views) {
        // A view's frame is relative to its parent, and origin is the parent's corner in the
        // window. With origin (10,20), a frame of (5,5)-(85,29) becomes (15,25)-(95,49), and
        // (15,25) is the origin its children get.
        BRect frame = view.frame;
        frame.OffsetBy(origin.x, origin.y);
        {
            // The block around this line ends it before the recursion; otherwise the children's
            // text would run into the parent's line.
            LineSink::Line line = out.line();
            line << std::string(static_cast<size_t>(depth) * 2, ' ');
            view_text(view, line);
            if (style == TranscriptStyle::Widgets)
                line << " @" << frame_text(frame);
        }
        tree_lines(view.children, depth + 1, frame.LeftTop(), style, out);
    }
}

// Lines kept as strings.
class Collected final : public LineSink {
public:
    void piece(std::string_view text) override { fLine += text; }
    void end_line() override
    {
        // A moved-from string has no promised content, so clear makes sure that the next line
        // starts empty.
        fLines.push_back(std::move(fLine));
        fLine.clear();
    }
    std::vector<std::string> take() { return std::move(fLines); }

private:
    std::string fLine;
    std::vector<std::string> fLines;
};

bool modal(const WindowPicture& window)
{
    return window.feel == B_MODAL_APP_WINDOW_FEEL || window.feel == B_MODAL_ALL_WINDOW_FEEL ||
           window.feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

// Leaves out which entry is marked; change_lines compares that on its own and gives it a mark
// line.
bool same_items(const std::vector<MenuEntry>& a, const std::vector<MenuEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].label != b[i].label || a[i].separator != b[i].separator ||
            a[i].enabled != b[i].enabled)
            return false;
    }
    return true;
}

} // namespace

std::string number_text(float value)
{
    // The bound keeps the cast within long long and sends infinity to %g; nan goes there too, as
    // it equals nothing. 12 gives 12, while 1234.567 gives 1234.57, since %g keeps six significant
    // digits.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}

std::string frame_text(BRect frame)
{
    return "(" + number_text(frame.left) + "," + number_text(frame.top) + ")-(" +
           number_text(frame.right) + "," + number_text(frame.bottom) + ")";
}

std::string items_text(const std::vector<MenuEntry>& items)
{
    std::string out;
    for (const MenuEntry& item : items) {
        out += out.empty() ? "" : " ";
        out += item.separator ? "---" : quote(item.label);
    }
    return out;
}

LineSink::Line& LineSink::Line::operator<<(Quoted text)
{
    script::quote_to(text.text, [this](std::string_view piece) { fSink.piece(piece); });
    return *this;
}

void show_lines(const WindowPicture& window, TranscriptStyle style, LineSink& out)
{
    {
        LineSink::Line line = out.line();
        line << "show " << quoted(window.title) << " " << frame_text(window.frame);
        if (style == TranscriptStyle::Widgets && modal(window))
            line << " modal";
    }
    tree_lines(window.views, 1, BPoint(0, 0), style, out);
}

std::vector<std::string> show_lines(const WindowPicture& window, TranscriptStyle style)
{
    Collected lines;
    show_lines(window, style, lines);
    return lines.take();
}

void change_lines(const WindowPicture& before, const WindowPicture& after, TranscriptStyle style,
                  LineSink& out)
{
    // The new title names the window in the lines below; the title line, written first, links the
    // old one to it.
    std::string window = quote(after.title);
    if (before.title != after.title)
        out.line() << "title " << quoted(before.title) << " " << window;
    if (before.frame != after.frame)
        out.line() << "frame " << window << " " << frame_text(after.frame);
    // A different tree is written whole and ends the comparison, because the loop below pairs
    // views by position and needs both lists to match.
    if (!same_tree(before, after)) {
        out.line() << "tree " << window;
        tree_lines(after.views, 1, BPoint(0, 0), style, out);
        return;
    }
    std::vector<const ViewPicture*> old = views_of(before);
    std::vector<const ViewPicture*> now = views_of(after);
    bool moved = false;
    for (size_t i = 0; i < now.size(); i++) {
        const ViewPicture& a = *old[i];
        const ViewPicture& b = *now[i];
        std::string name = window + " " + name_of(now, &b);
        // Frames are compared in window coordinates, so moving a group also counts for the views
        // in it. One flag is enough: a single layout block follows the loop, however many views
        // moved.
        if (style == TranscriptStyle::Widgets)
            moved = moved || frame_in_window(before, a.serial) != frame_in_window(after, b.serial);
        if (b.kind == ViewKind::MenuField) {
            if (!same_items(a.items, b.items))
                out.line() << "items " << name << ": " << items_text(b.items);
            int32 marked = marked_entry(b.items);
            if (marked != marked_entry(a.items) || a.text != b.text)
                out.line() << "mark " << name << " " << quoted(b.text) << " #"
                           << std::to_string(marked);
        } else if (a.text != b.text) {
            out.line() << (b.kind == ViewKind::TextField ? "text " : "string ") << name << " "
                       << quoted(b.text);
        }
        if (a.label != b.label && b.kind != ViewKind::MenuField)
            out.line() << "label " << name << " " << quoted(b.label);
        // Default and focus are written for the view that gains them and not for the one that
        // loses them, so focus passing from one field to another gives one line.
        if (a.is_default != b.is_default && b.is_default)
            out.line() << "default " << name;
        if (a.focused != b.focused && b.focused)
            out.line() << "focus " << name;
        if (a.enabled != b.enabled)
            out.line() << (b.enabled ? "enabled " : "disabled ") << name;
    }
    if (moved) {
        out.line() << "layout " << window;
        tree_lines(after.views, 1, BPoint(0, 0), style, out);
    }
}

std::vector<std::string> change_lines(const WindowPicture& before, const WindowPicture& after,
                                      TranscriptStyle style)
{
    Collected lines;
    change_lines(before, after, style, lines);
    return lines.take();
}

std::string hide_line(const WindowPicture& window) { return "hide " + quote(window.title); }

std::string alert_line(const AlertRequest& alert)
{
    // The title is left out when empty, and the buttons stand in brackets without quoting: alert
    // "Keep it?" [No] [Yes].
    std::string line = "alert ";
    if (!alert.title.empty())
        line += "title " + quote(alert.title) + " ";
    line += quote(alert.text);
    for (const std::string& button : alert.buttons)
        line += " [" + button + "]";
    return line;
}

std::string menu_line(const MenuRequest& menu)
{
    return "menu " + quote(menu.name) + " at (" + number_text(menu.where.x) + "," +
           number_text(menu.where.y) + "): " + items_text(menu.items);
}

Transcript::Transcript(FILE* file, TranscriptStyle style) : fFile(file), fStyle(style) {}

// Lines on their way into the transcript, made with fMutex held. A line goes to the file in
// one write, as a whole, unless a piece of it is long: that piece is written from where it
// lies, behind what came before it. The file stays locked for the lines, so that nothing else
// written to it (standard error) lands in the middle of one.
class Transcript::Sink final : public LineSink {
public:
    explicit Sink(Transcript& transcript) : fFile(transcript.fFile), fMemory(transcript.fMemory)
    {
        // The lock of a stdio stream can be taken again by the thread that holds it, so the fwrite
        // calls below do not block on it.
        if (fFile != nullptr)
            flockfile(fFile);
    }
    ~Sink() override
    {
        if (fFile != nullptr)
            funlockfile(fFile);
    }

    void piece(std::string_view text) override
    {
        if (fFile == nullptr) {
            fMemory += text;
        } else if (text.size() < kLongPiece) {
            fLine += text;
        } else {
            // What was gathered goes out first, or the long piece would land ahead of the start of
            // its own line. A piece of exactly 64 * 1024 bytes already takes this way.
            fwrite(fLine.data(), 1, fLine.size(), fFile);
            fLine.clear();
            fwrite(text.data(), 1, text.size(), fFile);
        }
    }

    void end_line() override
    {
        if (fFile == nullptr) {
            fMemory += '\n';
            return;
        }
        // The newline joins the gathered text so that both leave in one write, and the flush hands
        // the line to the system even if the process then ends abruptly.
        fLine += '\n';
        fwrite(fLine.data(), 1, fLine.size(), fFile);
        fLine.clear();
        fflush(fFile);
    }

private:
    static constexpr size_t kLongPiece = 64 * 1024;
    FILE* fFile;
    std::string& fMemory;
    std::string fLine;
};

void Transcript::put(const std::string& line)
{
    Sink sink(*this);
    sink.line() << line;
}

void Transcript::write(const std::string& line)
{
    std::lock_guard lock(fMutex);
    put(line);
}

void Transcript::write(const std::vector<std::string>& lines)
{
    // One lock for the whole list keeps other threads' lines from coming in between. put does not
    // lock by itself, as fMutex is not recursive.
    std::lock_guard lock(fMutex);
    for (const std::string& line : lines)
        put(line);
}

void Transcript::shown(const WindowPicture& window)
{
    std::lock_guard lock(fMutex);
    // Declared after the lock and so destroyed before it: the file is unlocked first, then fMutex.
    // One Sink for the whole block keeps the file locked from the show line to the last view.
    Sink sink(*this);
    show_lines(window, fStyle, sink);
}

void Transcript::changed(const WindowPicture& before, const WindowPicture& after)
{
    std::lock_guard lock(fMutex);
    Sink sink(*this);
    change_lines(before, after, fStyle, sink);
}

std::string Transcript::text() const
{
    std::lock_guard lock(fMutex);
    return fMemory;
}

void Transcript::fail(const std::string& message)
{
    if (fBeforeFailing != nullptr)
        fBeforeFailing();
    std::string line = "script: " + message;
    {
        std::lock_guard lock(fMutex);
        // With standard error as the transcript, the line would otherwise appear there twice. With
        // no file it goes to standard error alone and is not added to fMemory.
        if (fFile != nullptr && fFile != stderr) {
            std::string whole = line + "\n";
            fwrite(whole.data(), 1, whole.size(), fFile);
            fflush(fFile);
        }
    }
    fprintf(stderr, "%s\n", line.c_str());
    // _exit runs no destructors or exit handlers and need not flush stdio, so the streams are
    // flushed by hand.
    fflush(stdout);
    fflush(stderr);
    _exit(3);
}

} // namespace kit

/*
 * Turns pictures of windows, alerts and menus into lines of text and writes them out. show_lines
 * prints a whole widget tree; change_lines compares two snapshots of one window and prints what
 * differs, going back to the whole tree when same_tree says the two do not match. These helpers
 * keep no state. Transcript passes the finished lines under its mutex to a file or, without one,
 * to a string in memory; its fail also ends the process.
 */
#include "Transcript.h"

#include <cmath>
#include <unistd.h>

#include "Pictures.h"
#include "Script.h"

namespace kit {

using script::quote;

namespace {

// Empty when no limits are set, so view_text can append it to any line. Otherwise the order is
// minimum width and height, maximum width and height, then weight.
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

// One line for one view, without indentation.
std::string view_text(const ViewSnapshot& view)
{
    std::string line;
    switch (view.kind) {
    case ViewKind::Group:
        line = view.direction == B_VERTICAL ? "vgroup" : "hgroup";
        break;
    case ViewKind::Border:
        line = "border " + quote(view.label);
        break;
    case ViewKind::Button:
        line = "button " + quote(view.label);
        if (view.is_default)
            line += " default";
        break;
    case ViewKind::TextField:
        line = "textfield " + quote(view.label) + " = " + quote(view.text);
        break;
    case ViewKind::StringView:
        line = std::string("string ") + quote(view.text) + " " + alignment_text(view.align);
        break;
    case ViewKind::MenuField:
        line = "menufield " + quote(view.label) + " = " + quote(view.text) +
               " items: " + items_text(view.items);
        break;
    case ViewKind::Plain:
        line = "view";
        break;
    }
    if (!view.enabled)
        line += " disabled";
    if (view.focused)
        line += " focus";
    return line + limits_text(view.limits);
}

// The widget tree, one line a view, indented by depth; with the widgets' frames in the window
// for the widget style.
void tree_lines(const std::vector<ViewSnapshot>& views, int depth, BPoint origin,
                TranscriptStyle style, std::vector<std::string>* out)
{
    // A parent comes before its children. A view's frame is taken as relative to its parent, so
    // each level adds the parent's corner: a child at (5,5) in a group at (10,20) prints from
    // (15,25).
    for (const ViewSnapshot& view : views) {
        BRect frame = view.frame;
        frame.OffsetBy(origin.x, origin.y);
        std::string line = std::string(static_cast<size_t>(depth) * 2, ' ') + view_text(view);
        if (style == TranscriptStyle::Widgets)
            line += " @" + frame_text(frame);
        out->push_back(line);
        tree_lines(view.children, depth + 1, frame.LeftTop(), style, out);
    }
}

bool modal(const WindowSnapshot& window)
{
    return window.feel == B_MODAL_APP_WINDOW_FEEL || window.feel == B_MODAL_ALL_WINDOW_FEEL ||
           window.feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

// The mark is left out of the comparison: change_lines checks it through marked_entry, so a mark
// that moves does not repeat the whole list of items.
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
    // Whole numbers print without an exponent, where %g would turn 1234567 into 1.23457e+06. The
    // bound keeps the cast within long long and sends infinity on to %g; a NaN gets there too, as
    // it does not equal its own floor.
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
        // The separator stays unquoted, which tells it from an item whose label is three dashes.
        out += item.separator ? "---" : quote(item.label);
    }
    return out;
}

// The tree starts at depth 1, so the views stand two spaces in under the unindented line of their
// window.
std::vector<std::string> show_lines(const WindowSnapshot& window, TranscriptStyle style)
{
    std::string line = "show " + quote(window.title) + " " + frame_text(window.frame);
    if (style == TranscriptStyle::Widgets && modal(window))
        line += " modal";
    std::vector<std::string> lines{line};
    tree_lines(window.views, 1, BPoint(0, 0), style, &lines);
    return lines;
}

std::vector<std::string> change_lines(const WindowSnapshot& before, const WindowSnapshot& after,
                                      TranscriptStyle style)
{
    std::vector<std::string> out;
    // The lines that follow name the window by its new title, so the title line has to come first
    // for a reader that tracks windows by title.
    std::string window = quote(after.title);
    if (before.title != after.title)
        out.push_back("title " + quote(before.title) + " " + window);
    if (before.frame != after.frame)
        out.push_back("frame " + window + " " + frame_text(after.frame));
    if (!same_tree(before, after)) {
        // The printed views already carry their new text, focus and enabled state, so the finer
        // lines below are skipped.
        out.push_back("tree " + window);
        tree_lines(after.views, 1, BPoint(0, 0), style, &out);
        return out;
    }
    // Relies on same_tree having answered true: the loop pairs the views by position and reads old
    // up to the size of now.
    std::vector<const ViewSnapshot*> old = views_of(before);
    std::vector<const ViewSnapshot*> now = views_of(after);
    bool moved = false;
    for (size_t i = 0; i < now.size(); i++) {
        const ViewSnapshot& a = *old[i];
        const ViewSnapshot& b = *now[i];
        std::string name = window + " " + name_of(now, &b);
        // Frames are compared in window coordinates, and only for the widget style; otherwise
        // moved stays false and no layout lines follow. One moved view is enough to print the
        // whole tree, once, after the loop.
        if (style == TranscriptStyle::Widgets)
            moved = moved || frame_in_window(before, a.serial) != frame_in_window(after, b.serial);
        if (b.kind == ViewKind::MenuField) {
            if (!same_items(a.items, b.items))
                out.push_back("items " + name + ": " + items_text(b.items));
            int32 marked = marked_entry(b.items);
            // Written also when the shown text changed while the same entry stays marked, as after
            // renaming the marked item.
            if (marked != marked_entry(a.items) || a.text != b.text)
                out.push_back("mark " + name + " " + quote(b.text) + " #" + std::to_string(marked));
        } else if (a.text != b.text) {
            out.push_back((b.kind == ViewKind::TextField ? "text " : "string ") + name + " " +
                          quote(b.text));
        }
        if (a.label != b.label && b.kind != ViewKind::MenuField)
            out.push_back("label " + name + " " + quote(b.label));
        // Only the view that gains the default is reported, not the one that loses it. Focus works
        // the same way, while enabled is reported in both directions.
        if (a.is_default != b.is_default && b.is_default)
            out.push_back("default " + name);
        if (a.focused != b.focused && b.focused)
            out.push_back("focus " + name);
        if (a.enabled != b.enabled)
            out.push_back((b.enabled ? "enabled " : "disabled ") + name);
    }
    if (moved) {
        out.push_back("layout " + window);
        tree_lines(after.views, 1, BPoint(0, 0), style, &out);
    }
    return out;
}

std::string hide_line(const WindowSnapshot& window) { return "hide " + quote(window.title); }

std::string alert_line(const AlertRequest& alert)
{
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

// The caller holds fMutex. A line for a file is flushed at once, because the process may end
// through _exit, which leaves stdio buffers unwritten.
void Transcript::put(const std::string& line)
{
    if (fFile == nullptr) {
        fMemory += line;
        fMemory += '\n';
        return;
    }
    std::string whole = line + "\n";
    fwrite(whole.data(), 1, whole.size(), fFile);
    fflush(fFile);
}

void Transcript::write(const std::string& line)
{
    std::lock_guard lock(fMutex);
    put(line);
}

void Transcript::write(const std::vector<std::string>& lines)
{
    // Held for the whole group, so no other thread's line gets between an action and its answer.
    // The loop calls put and not write, since one thread cannot lock a std::mutex twice.
    std::lock_guard lock(fMutex);
    for (const std::string& line : lines)
        put(line);
}

std::string Transcript::text() const
{
    // Answers a copy taken under the lock. It is empty when the transcript goes to a file, as put
    // fills fMemory only without one.
    std::lock_guard lock(fMutex);
    return fMemory;
}

void Transcript::fail(const std::string& message)
{
    std::string line = "script: " + message;
    {
        std::lock_guard lock(fMutex);
        // When the transcript is standard error, the fprintf below is enough; this test keeps the
        // line from appearing twice.
        if (fFile != nullptr && fFile != stderr) {
            std::string whole = line + "\n";
            fwrite(whole.data(), 1, whole.size(), fFile);
            fflush(fFile);
        }
    }
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stdout);
    fflush(stderr);
    // _exit runs no atexit handlers or static destructors, so this can be called from Player's
    // exit handler or from its thread while others still run. It does not flush either, hence the
    // fflush calls before it.
    _exit(3);
}

} // namespace kit

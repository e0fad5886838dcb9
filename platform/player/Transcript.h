// The transcript: one line for each thing the user sees or does (docs/ui-script.md). The lines
// are made here from the pictures of the screen model, the same for every back end; a back end
// that reads its widgets back (the desktop) adds where each widget stands.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Display.h"

namespace kit {

enum class TranscriptStyle {
    Kit,     // the kit's pictures as they are: widget lines with their size constraints
    Widgets, // widgets as shown: each line ends in its frame in the window, a modal window is
             // marked as such, and widgets that moved are written again as a "layout" block
};

// A number as the transcript writes it: whole numbers without a fraction.
std::string number_text(float value);
// (left,top)-(right,bottom)
std::string frame_text(BRect frame);
// The items of a menu, quoted, "---" for a separator.
std::string items_text(const std::vector<MenuEntry>& items);

// Where transcript lines are put together: piece after piece, each handed on as it comes, so
// that a long text in a line (a command in a text field) is quoted on its way out and never
// copied into a line first.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void piece(std::string_view text) = 0;
    virtual void end_line() = 0;

    // One line: pieces and quoted texts with <<; the line ends with the expression.
    class Line {
    public:
        explicit Line(LineSink& sink) : fSink(sink) {}
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;
        ~Line() { fSink.end_line(); }
        Line& operator<<(std::string_view text)
        {
            fSink.piece(text);
            return *this;
        }
        struct Quoted {
            std::string_view text;
        };
        Line& operator<<(Quoted text);

    private:
        LineSink& fSink;
    };
    Line line() { return Line(*this); }
};
// A text in a line, quoted as scripts have it.
inline LineSink::Line::Quoted quoted(std::string_view text) { return {text}; }

// A window coming on screen: its "show" line and the lines of its widget tree.
void show_lines(const WindowPicture& window, TranscriptStyle style, LineSink& out);
std::vector<std::string> show_lines(const WindowPicture& window, TranscriptStyle style);
// What changed between two pictures of one window.
void change_lines(const WindowPicture& before, const WindowPicture& after, TranscriptStyle style,
                  LineSink& out);
std::vector<std::string> change_lines(const WindowPicture& before, const WindowPicture& after,
                                      TranscriptStyle style);
std::string hide_line(const WindowPicture& window);
std::string alert_line(const AlertRequest& alert);
std::string menu_line(const MenuRequest& menu);

// Where the lines go: a file (appended to and flushed line by line, never closed here) or, with
// none, memory. Lines may be written from any thread.
class Transcript {
public:
    explicit Transcript(FILE* file = nullptr, TranscriptStyle style = TranscriptStyle::Kit);
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    TranscriptStyle style() const { return fStyle; }
    void write(const std::string& line);
    void write(const std::vector<std::string>& lines);
    // What was written, when it is kept in memory.
    std::string text() const;

    void shown(const WindowPicture& window);
    void changed(const WindowPicture& before, const WindowPicture& after);
    void hidden(const WindowPicture& window) { write(hide_line(window)); }

    // Ends the process with status 3 after the line "script: " + message, written here (unless
    // the transcript is standard error) and on standard error. What must be done before the
    // process ends at once (a terminal put back as it was found, for the line to be seen) is
    // given before the script starts.
    [[noreturn]] void fail(const std::string& message);
    void before_failing(void (*last)()) { fBeforeFailing = last; }

private:
    class Sink;
    void put(const std::string& line); // with fMutex held

    FILE* fFile;
    TranscriptStyle fStyle;
    void (*fBeforeFailing)() = nullptr;
    mutable std::mutex fMutex;
    std::string fMemory;
};

} // namespace kit

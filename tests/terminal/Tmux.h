// A terminal for the tests: a tmux server of its own (its own socket, no configuration) with one
// pane of a fixed size, used as a person would use it: keys go in, the screen is read back.
// What runs in the pane is a journey: a shell script that notes the terminal's modes (stty -g)
// before and after the program, its exit status and its standard error.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace test {

class Tmux {
public:
    explicit Tmux(int cols = 80, int rows = 24);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Starts the shell command line in the pane.
    void start(const std::string& command);
    // tmux key names ("Enter", "Tab", "C-c", "Escape", "BTab", "Up", ...), one after the other.
    void keys(const std::vector<std::string>& names);
    // The text as typed, character by character.
    void type(const std::string& text);
    // The text pasted, as a terminal pastes: its line breaks as carriage returns, between the
    // marks of a paste when `marked` and the program asked for them.
    void paste(const std::string& text, bool marked);
    std::string screen() const;
    // The screen with the lines that the pane wrapped joined again.
    std::string joined_screen() const;
    // The texts on screen in reverse video (the selection of a list, the focused widget), each
    // run of them without its blanks at either end.
    std::vector<std::string> reversed() const;
    void resize(int cols, int rows);
    // The terminal goes away under the program: the server ends and the pane's terminal hangs up.
    void hang_up();

    // Waits until the screen satisfies the test, for limit at most; false if it never does.
    bool wait_until(const std::function<bool(const std::string&)>& test,
                    std::chrono::seconds limit = std::chrono::seconds(30)) const;
    bool wait_for(const std::string& text,
                  std::chrono::seconds limit = std::chrono::seconds(30)) const;
    bool wait_gone(const std::string& text,
                   std::chrono::seconds limit = std::chrono::seconds(30)) const;

private:
    ProcessResult tmux(std::vector<std::string> arguments) const;
    TempDir fDir;
    std::string fSocket;
    int fCols, fRows;
};

// A program run in a tmux pane, as a user at the terminal runs it.
class TerminalJourney {
public:
    TerminalJourney(int cols = 80, int rows = 24);

    std::string settings() const { return fDir / "settings"; }
    std::string files() const { return fDir / "files"; }
    std::string file(const std::string& name) const { return files() + "/" + name; }
    std::string folder() const { return fDir.path(); }
    Tmux& terminal() { return fTmux; }

    // Runs the program (argv[0] a full path) in the pane from the files folder, with its own
    // settings directory and no desktop. `shell` is put before the program on its command line
    // (for redirections and variables, as sh has them).
    void start(const std::vector<std::string>& argv, const std::string& shell = "",
               const std::string& after = "");
    // Standard error goes to the terminal, as a user at a shell has it, instead of to err().
    void errors_on_terminal() { fErrorsOnTerminal = true; }
    // Waits until the program has ended; its exit status, or -1 when it does not end.
    int wait_end(std::chrono::seconds limit = std::chrono::seconds(30));
    std::string err() const { return read_file(fDir / "err"); }
    // The terminal's modes before and after the program, as stty -g writes them.
    std::string modes_before() const { return read_file(fDir / "stty.before"); }
    std::string modes_after() const { return read_file(fDir / "stty.after"); }

private:
    TempDir fDir;
    Tmux fTmux;
    bool fErrorsOnTerminal = false;
};

// The text of a screen line between its frame's sides, blanks cut off at both ends.
std::string inside(const std::string& line);
// The rows inside the box whose first row starts with `first` (after the frame and one blank),
// each without that blank and without blanks at its end: what a box on top of others shows.
std::vector<std::string> box_text(const std::string& screen, const std::string& first);
// The rows of the screen.
std::vector<std::string> rows_of(const std::string& screen);
// The word quoted for sh.
std::string sh_quote(const std::string& word);

} // namespace test

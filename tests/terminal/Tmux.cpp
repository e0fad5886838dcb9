/*
 * Drives a private tmux server through its command line and runs a program in its single pane by
 * means of a generated shell script. Every action on the pane is a separate tmux client process
 * that reaches the server over the socket in the object's own temporary folder, and what the
 * program shows comes back as captured text. A journey's script reports through files in a second
 * temporary folder, with the exit status written last, so wait_end has to come before the final
 * modes are read. The free functions at the end take captured screens apart by row, frame and
 * cell.
 */
#include "Tmux.h"

#include <gtest/gtest.h>

#include "CellText.h"

#include <fcntl.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace test {

namespace {

const char kTmux[] = "/usr/bin/tmux";

} // namespace

// Inside single quotes sh treats every character literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// word becomes '', which still counts as an argument.
std::string sh_quote(const std::string& word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

Tmux::Tmux(int cols, int rows) : fSocket(fDir / "socket"), fCols(cols), fRows(rows) {}

// The body runs before the members are destroyed, so the socket's folder still exists when the
// server is told to end.
Tmux::~Tmux() { tmux({"kill-server"}); }

ProcessResult Tmux::tmux(std::vector<std::string> arguments) const
{
    // These are options of tmux itself and have to stand before the subcommand, hence the
    // insertion at the front.
    arguments.insert(arguments.begin(), {kTmux, "-u", "-f", "/dev/null", "-S", fSocket});
    return run_process(arguments, {"LANG=C.UTF-8", "LC_ALL=", "TMUX="});
}

void Tmux::start(const std::string& command)
{
    ProcessResult started = tmux(
        {"new-session", "-d", "-x", std::to_string(fCols), "-y", std::to_string(fRows), command});
    // A failed ASSERT returns from this function only; the calling test goes on unless it checks
    // for the failure.
    ASSERT_EQ(started.status, 0) << started.err;
    // The pane keeps its size whatever clients come; the screen lives as long as the server.
    tmux({"set-option", "-g", "window-size", "manual"});
    tmux({"set-option", "-g", "remain-on-exit", "on"});
}

void Tmux::keys(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        ProcessResult sent = tmux({"send-keys", "-t", "0", name});
        ASSERT_EQ(sent.status, 0) << name << ": " << sent.err;
    }
}

void Tmux::type(const std::string& text)
{
    // An argument ending in ";" ends a tmux command unless the ";" is escaped.
    std::string literal = text;
    if (!literal.empty() && literal.back() == ';')
        literal.insert(literal.size() - 1, "\\");
    // With -l the text is not looked up as key names, so "Enter" arrives as five letters; -- lets
    // a text begin with a dash.
    ProcessResult sent = tmux({"send-keys", "-t", "0", "-l", "--", literal});
    ASSERT_EQ(sent.status, 0) << sent.err;
}

void Tmux::paste(const std::string& text, bool marked)
{
    ProcessResult set = tmux({"set-buffer", "-b", "test", "--", text});
    ASSERT_EQ(set.status, 0) << set.err;
    std::vector<std::string> arguments = {"paste-buffer", "-d", "-b", "test", "-t", "0"};
    if (marked)
        arguments.push_back("-p");
    ProcessResult pasted = tmux(arguments);
    ASSERT_EQ(pasted.status, 0) << pasted.err;
}

std::string Tmux::screen() const { return tmux({"capture-pane", "-p", "-t", "0"}).out; }

std::string Tmux::joined_screen() const
{
    return tmux({"capture-pane", "-p", "-J", "-t", "0"}).out;
}

std::vector<std::string> Tmux::reversed() const
{
    std::string styled = tmux({"capture-pane", "-p", "-e", "-t", "0"}).out;
    std::vector<std::string> runs;
    std::string run;
    bool reverse = false;
    // Ends the current run and stores it without its outer blanks; a run that is empty or all
    // blanks is dropped, so calling this with nothing collected does no harm.
    auto end_run = [&] {
        size_t begin = run.find_first_not_of(' ');
        if (begin != std::string::npos)
            runs.push_back(run.substr(begin, run.find_last_not_of(' ') - begin + 1));
        run.clear();
    };
    for (size_t at = 0; at < styled.size(); at++) {
        if (styled[at] == '\033' && at + 1 < styled.size() && styled[at + 1] == '[') {
            // Finds the letter that ends the escape sequence. Only sequences ending in m change
            // the state, the others are skipped.
            size_t end = styled.find_first_of("ABCDEFGHJKSTfmsu", at + 2);
            if (end == std::string::npos)
                break;
            if (styled[end] == 'm') {
                // Select graphic rendition: 0 (or nothing) resets, 7 reverses, 27 ends it.
                std::istringstream params(styled.substr(at + 2, end - at - 2));
                std::string param;
                bool was = reverse;
                // A bare ESC[m has no parameters, so the loop below would not run for it, yet it
                // means reset.
                if (params.peek() == std::char_traits<char>::eof())
                    reverse = false;
                while (std::getline(params, param, ';')) {
                    if (param.empty() || param == "0" || param == "27")
                        reverse = false;
                    else if (param == "7")
                        reverse = true;
                }
                // Judged after the whole sequence: "0;7" within reversed text resets and reverses
                // again, and so does not split the run.
                if (was && !reverse)
                    end_run();
            }
            at = end;
            continue;
        }
        // A run never spans rows, but the reverse state carries over to the next one.
        if (styled[at] == '\n') {
            end_run();
            continue;
        }
        if (reverse)
            run += styled[at];
    }
    end_run();
    return runs;
}

void Tmux::resize(int cols, int rows)
{
    fCols = cols;
    fRows = rows;
    ProcessResult resized =
        tmux({"resize-window", "-t", "0", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    ASSERT_EQ(resized.status, 0) << resized.err;
    // tmux gives the pane's terminal its size in its own time: done when the terminal has it,
    // so that the program has been sent its SIGWINCH.
    std::string tty = tmux({"display-message", "-p", "-t", "0", "#{pane_tty}"}).out;
    // The reply ends in a newline, which would otherwise be part of the path to open.
    tty.erase(tty.find_last_not_of('\n') + 1);
    int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << tty;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    struct winsize size = {};
    // Ends on the right size, on a failing ioctl or at the deadline; the checks after the loop
    // tell these apart from success by the last size read.
    while (ioctl(fd, TIOCGWINSZ, &size) == 0 && (size.ws_col != cols || size.ws_row != rows) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    close(fd);
    EXPECT_EQ(size.ws_col, cols);
    EXPECT_EQ(size.ws_row, rows);
}

void Tmux::hang_up() { tmux({"kill-server"}); }

bool Tmux::wait_until(const std::function<bool(const std::string&)>& test,
                      std::chrono::seconds limit) const
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // The screen is tested before the clock, so even a limit of zero looks once.
        if (test(screen()))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool Tmux::wait_for(const std::string& text, std::chrono::seconds limit) const
{
    return wait_until([&](const std::string& s) { return s.find(text) != std::string::npos; },
                      limit);
}

bool Tmux::wait_gone(const std::string& text, std::chrono::seconds limit) const
{
    // Also true at once if the text has not appeared yet, so it shows a disappearance only after
    // the text has been seen.
    return wait_until([&](const std::string& s) { return s.find(text) == std::string::npos; },
                      limit);
}

TerminalJourney::TerminalJourney(int cols, int rows) : fTmux(cols, rows)
{
    mkdir(settings().c_str(), 0700);
    mkdir(files().c_str(), 0700);
}

void TerminalJourney::start(const std::vector<std::string>& argv, const std::string& shell,
                            const std::string& after)
{
    // Each argument is quoted, while `shell` goes in as it is so that sh interprets its
    // assignments and redirections.
    std::string line;
    for (const std::string& arg : argv)
        line += (line.empty() ? "" : " ") + sh_quote(arg);
    // The order in the script matters. The variables are unset before `shell` can set them for the
    // program, and $? is saved before `after` runs, which would overwrite it. The status is
    // written under another name and then renamed, so wait_end cannot find a file that is still
    // empty.
    std::string dir = fDir.path();
    // The journey: the modes before, the program, its status and the modes after; then the
    // pane stays so that the screen can be read.
    std::string script =
        "cd " + sh_quote(files()) + " || exit 1\n" + "stty -g > " + sh_quote(dir + "/stty.before") +
        "\n" + "echo 'before the journey'\n" +
        "unset DISPLAY WAYLAND_DISPLAY UI_SCRIPT UI_DESKTOP_SCRIPT UI_TERMINAL "
        "UI_TERMINAL_SCRIPT\n" +
        "export XDG_CONFIG_HOME=" + sh_quote(settings()) + " LANG=C.UTF-8\n" + shell + " " + line +
        (fErrorsOnTerminal ? "" : " 2>" + sh_quote(dir + "/err")) + "\n" + "status=$?\n" + after +
        "\n" + "stty -g > " + sh_quote(dir + "/stty.after") + "\n" +
        "echo \"journey ended: $status\"\n" + "echo $status > " + sh_quote(dir + "/status.part") +
        " && mv " + sh_quote(dir + "/status.part") + " " + sh_quote(dir + "/status") + "\n" +
        "exec sleep 100000\n";
    write_file(dir + "/journey.sh", script);
    fTmux.start("exec /bin/sh " + sh_quote(dir + "/journey.sh"));
}

int TerminalJourney::wait_end(std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exists(fDir / "status")) {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The modes after the program were written before this file appeared, so they can be read now.
    // A program killed by a signal gives 128 plus its number, as sh reports it.
    return std::stoi(read_file(fDir / "status"));
}

// Empty rows are kept, so an index is a row number; the last newline adds no row.
std::vector<std::string> rows_of(const std::string& screen)
{
    std::vector<std::string> rows;
    std::istringstream in(screen);
    std::string line;
    while (std::getline(in, line))
        rows.push_back(line);
    return rows;
}

std::string inside(const std::string& line)
{
    // The side is several bytes long in UTF-8, so the text starts side.size() bytes after it, not
    // one.
    const std::string side = "│";
    size_t first = line.find(side);
    size_t last = line.rfind(side);
    if (first == std::string::npos || last == first)
        return "";
    std::string text = line.substr(first + side.size(), last - first - side.size());
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

namespace {

// A screen row cell by cell: a wide character's second cell is empty.
std::vector<std::string> cells_of(const std::string& row)
{
    // Makes the index a screen column: "a", a wide character and "b" give four cells, the third
    // empty. A glyph of no width joins the cell before it.
    std::vector<std::string> out;
    for (const kit::cells::Glyph& glyph : kit::cells::glyphs(row)) {
        if (glyph.width == 0 && !out.empty()) {
            out.back() += glyph.bytes;
            continue;
        }
        out.emplace_back(glyph.bytes);
        for (int i = 1; i < glyph.width; i++)
            out.emplace_back();
    }
    return out;
}

} // namespace

std::vector<std::string> box_text(const std::string& screen, const std::string& first)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& row : rows_of(screen))
        rows.push_back(cells_of(row));
    auto cell = [&](size_t row, size_t col) {
        return row < rows.size() && col < rows[row].size() ? rows[row][col] : std::string();
    };
    // Starts at the second row because a box is recognised by its top left corner directly above
    // its left side.
    for (size_t r = 1; r < rows.size(); r++) {
        for (size_t c = 0; c < rows[r].size(); c++) {
            if (cell(r, c) != "│" || cell(r - 1, c) != "┌")
                continue;
            // Collects cells until there are at least as many bytes as in `first`, then compares
            // the beginning.
            std::string text;
            for (size_t k = c + 2; k < rows[r].size() && text.size() < first.size(); k++)
                text += cell(r, k);
            if (text.rfind(first, 0) != 0)
                continue;
            // The width comes from the top border, so a │ within the contents does not cut a row
            // short.
            size_t right = c + 1;
            while (right < rows[r - 1].size() && cell(r - 1, right) != "┐")
                right++;
            std::vector<std::string> lines;
            // Goes down as long as the left side continues; the bottom corner, or whatever else
            // covers that column, ends the box.
            for (size_t row = r; row < rows.size() && cell(row, c) == "│"; row++) {
                std::string line;
                for (size_t k = c + 2; k < right; k++)
                    line += cell(row, k);
                line.erase(line.find_last_not_of(' ') + 1);
                lines.push_back(line);
            }
            return lines;
        }
    }
    // A box that is found has at least one row, so an empty result means that none matched.
    return {};
}

} // namespace test

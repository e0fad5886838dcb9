// End-to-end runs of the real programs: each journey has its own folder with a settings
// directory and a place for files, a scripted user, and the transcript of what it saw.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"

namespace test {

// What the programs of a journey show themselves on: the scripted display (UI_SCRIPT), the
// desktop under Qt's offscreen platform, where the desktop's player acts on the real widgets
// (UI_DESKTOP_SCRIPT), or a terminal, a pseudo-terminal of 80 x 24 cells, where the terminal's
// player types the keys (UI_TERMINAL_SCRIPT). The script is the same for all; a desktop
// transcript gives every widget's frame on screen.
enum class Backend { Scripted, Desktop, Terminal };

class Journey {
public:
    explicit Journey(Backend backend = Backend::Scripted);

    Backend backend() const { return fBackend; }

    std::string settings() const { return fDir / "settings"; }
    std::string files() const { return fDir / "files"; }
    std::string file(const std::string& name) const { return files() + "/" + name; }
    std::string folder() const { return fDir.path(); }

    // Runs argv (argv[0] a full path) with the scripted user playing script; the transcript
    // of the run is kept in transcript. timeout is UI_TIMEOUT in seconds.
    ProcessResult run(const std::vector<std::string>& argv,
                      const std::vector<std::string>& script = {},
                      const std::vector<std::string>& env = {}, const std::string& timeout = "20");

    std::string transcript;

private:
    Backend fBackend;
    TempDir fDir;
    int fRuns = 0;
};

// A program of the build (bin/NAME).
std::string program(const std::string& name);
// Copies a file with its attributes (cp -a) and answers the copy's path.
std::string copy_with_attributes(const std::string& from, const std::string& to);
// Stores a command on a Solvane image the way its editor does (type 'CSTR').
void store_command(const std::string& image, const std::string& command, uint32_t type = 'CSTR');

} // namespace test

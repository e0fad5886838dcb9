// Who else must know when run_shell_line hands the terminal to a command: a display that draws
// on the terminal puts its screen away before the command starts (`before`) and takes it back
// when the command is done (`after`), both on the thread that runs the command.
#pragma once

namespace kit {

struct ShellHandOver {
    void (*before)() = nullptr;
    void (*after)() = nullptr;
};

void set_shell_hand_over(ShellHandOver hooks);

} // namespace kit

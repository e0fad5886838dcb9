// The stage of a back end whose screen belongs to a thread of its own (the desktop's Qt thread,
// the terminal's): the player, on its thread, has each look and each action done there as a
// job, and the transcript is written from what each look finds, before and after each action.
// So an action has the same lines however many steps the back end takes for it (a key at a
// time), and the transcript shows what the user could see. The back end runs the jobs when its
// thread is woken for them, tells the stage when it has changed what is on screen, reads its
// screen into the model's pictures when the stage looks (observe), and makes the input.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Player.h"

namespace kit {

class ThreadStage : public Stage {
public:
    // The script that the variable names, with the transcript and timeout of the environment
    // (read_play_options); fails too when it holds no action ("PATH holds no action").
    static Result read_options(const char* variable, PlayOptions* options);

    ThreadStage(const PlayOptions& options, TranscriptStyle style);
    // Plays the script on the player's thread (Player::start).
    void play(std::vector<script::Action> actions);

    // What the back end tells the stage, on its own thread: it has put something on screen,
    // changed or taken it away; it has beeped; its thread is about to end (the last look).
    void displayed();
    void beeped();
    void stop();

    struct Job {
        std::function<void()> work;
        // To run once the back end has handled what it was given before (its events, its
        // requests), rather than at once.
        bool at_idle = false;
    };
    // The jobs posted since the last call, for the back end's thread to run in order.
    std::deque<Job> take_jobs();

    uint64 with_screen(const std::function<void(Screen&)>& look) final;
    void wait_for_change(uint64 seen, Clock::time_point deadline) final;
    void wake() final;
    void settle(Clock::time_point deadline) final;

protected:
    // Wakes the back end's thread (from the player's) to take the jobs.
    virtual void post() = 0;
    // On the back end's thread: reads what is on screen now into the pictures of the model,
    // and tells the stage through see_windows, see_alert and see_menu.
    virtual void observe() = 0;
    // On the back end's thread, with the kits quiet: whether the back end has shown all they
    // asked for and done all it was given, so that the program has settled.
    virtual bool quiet() = 0;
    // On the back end's thread, once the player has stopped waiting for the program to settle.
    virtual void settled() {}

    // The windows on screen now, by id: what came, changed or went since the last look goes
    // into the transcript.
    void see_windows(std::map<int32, WindowPicture> now);
    // An alert, a pop-up menu that has just come on screen: written, and the player told.
    // Answers the alert's id on the screen as seen.
    uint64 see_alert(const AlertRequest& alert);
    void see_menu(const MenuRequest& menu);
    // The screen as the transcript has it: the back end's thread's, and the player's once the
    // back end has stopped.
    Screen& seen() { return fScreen; }
    const Screen& seen() const { return fScreen; }
    // The back end has stopped: nothing can be done on screen any more.
    bool closed() const;
    // What must be done before a failing script ends the process at once (Transcript).
    void set_before_failing(void (*last)()) { fTranscript.before_failing(last); }

private:
    struct Done;
    // Runs job on the back end's thread and waits for it; false when the back end stopped first.
    bool run(const std::function<void()>& job, bool atIdle = false);
    uint64 changes() const;
    void write(const std::string& line);

    Transcript fTranscript;
    Player fPlayer;

    // The back end's thread's (and, once it has stopped, the player's).
    Screen fScreen;
    bool fActing = false;
    std::vector<std::string> fHeld; // lines that came while an action was being made

    // Shared with the player's thread.
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<Job> fJobs;
    uint64 fChanges = 0; // what the back end did to the screen, counted
    bool fClosed = false;
    bool fWoken = false;
};

} // namespace kit

/*
 * Carries the player's looks and actions over to the back end's thread and waits for them there.
 * The player calls with_screen, settle and wait_for_change; run queues a job, post wakes the other
 * thread, and that thread empties the queue with take_jobs. One mutex and one condition variable
 * serve the queue, the change count and the closed and woken flags, while the screen model has no
 * lock and belongs to the back end's thread until stop has run.
 */
#include "ThreadStage.h"

#include <cstdlib>
#include <memory>

#include "LoopState.h"

namespace kit {

// Shared by run and the queued job, since the queue can still hold the job after run has returned.
struct ThreadStage::Done {
    bool done = false;
};

Result ThreadStage::read_options(const char* variable, PlayOptions* options)
{
    if (Result read = read_play_options(variable, options); read.is_fail())
        return read;
    if (options->actions.empty())
        return Result::fail(std::string(getenv(variable)) + " holds no action", kBadScript);
    return Result::done();
}

ThreadStage::ThreadStage(const PlayOptions& options, TranscriptStyle style)
    : fTranscript(options.transcript, style), fPlayer(*this, fTranscript, options.timeout)
{
}

void ThreadStage::play(std::vector<script::Action> actions) { fPlayer.start(std::move(actions)); }

// The back end's side, on its thread.

void ThreadStage::displayed()
{
    std::lock_guard lock(fMutex);
    fChanges++;
    fChanged.notify_all();
}

void ThreadStage::beeped() { write("beep"); }

void ThreadStage::stop()
{
    // The last look, while the back end's screen is still there; from now on the player has
    // the screen model to itself.
    observe();
    std::lock_guard lock(fMutex);
    fClosed = true;
    fChanges++;
    fChanged.notify_all();
}

std::deque<ThreadStage::Job> ThreadStage::take_jobs()
{
    // The queue is emptied under the lock but its jobs are run outside it, because they lock
    // fMutex themselves.
    std::deque<Job> jobs;
    std::lock_guard lock(fMutex);
    jobs.swap(fJobs);
    return jobs;
}

void ThreadStage::write(const std::string& line)
{
    if (fActing)
        fHeld.push_back(line);
    else
        fTranscript.write(line);
}

// Departures are written first, then changes and arrivals in order of id: going from windows 1 and
// 2 to 2 and 3 gives 1 hidden, 2 changed, 3 shown. The loop runs over a copy, so hide can alter
// the model meanwhile.
void ThreadStage::see_windows(std::map<int32, WindowPicture> now)
{
    std::vector<WindowPicture> shown = fScreen.windows();
    for (const WindowPicture& known : shown) {
        if (now.count(known.id) == 0 && fScreen.hide(known.id))
            fTranscript.hidden(known);
    }
    for (auto& [id, picture] : now) {
        if (std::optional<WindowPicture> before = fScreen.change(picture)) {
            fTranscript.changed(*before, picture);
        } else {
            fScreen.show(picture);
            fTranscript.shown(picture);
        }
    }
}

uint64 ThreadStage::see_alert(const AlertRequest& alert)
{
    uint64 id = fScreen.open_alert(alert);
    fTranscript.write(alert_line(alert));
    fPlayer.alert_opened(alert);
    return id;
}

void ThreadStage::see_menu(const MenuRequest& menu)
{
    fScreen.open_menu(menu);
    fTranscript.write(menu_line(menu));
    fPlayer.menu_opened(menu);
}

// The player's side.

bool ThreadStage::closed() const
{
    std::lock_guard lock(fMutex);
    return fClosed;
}

uint64 ThreadStage::changes() const
{
    std::lock_guard lock(fMutex);
    return fChanges;
}

// Must not be called on the back end's thread, which would wait for a job only it can run. job is
// captured by reference: run leaves early only once fClosed is set, and the queued work then
// returns before touching it.
bool ThreadStage::run(const std::function<void()>& job, bool atIdle)
{
    auto state = std::make_shared<Done>();
    auto work = [this, state, &job] {
        // Once the back end has stopped, the player has gone on without waiting for this job.
        if (closed())
            return;
        job();
        std::lock_guard lock(fMutex);
        state->done = true;
        fChanged.notify_all();
    };
    {
        std::lock_guard lock(fMutex);
        if (fClosed)
            return false;
        fJobs.push_back({work, atIdle});
    }
    post();
    std::unique_lock lock(fMutex);
    fChanged.wait(lock, [&] { return state->done || fClosed; });
    return state->done;
}

uint64 ThreadStage::with_screen(const std::function<void(Screen&)>& look)
{
    uint64 moment = 0;
    bool looked = run([&] {
        // Taken before the look, so that a change coming during it is not missed: with 7 here and
        // a count of 8 afterwards, wait_for_change(7) returns at once.
        moment = changes();
        observe();
        fActing = true;
        look(fScreen);
        fActing = false;
        for (const std::string& line : fHeld)
            fTranscript.write(line);
        fHeld.clear();
    });
    if (looked)
        return moment;
    // The back end has gone: what was last on screen is all there is, and nothing can be done
    // to it.
    look(fScreen);
    return changes();
}

void ThreadStage::wait_for_change(uint64 seen, Clock::time_point deadline)
{
    std::unique_lock lock(fMutex);
    fChanged.wait_until(lock, deadline, [&] { return fChanges != seen || fWoken; });
}

void ThreadStage::wake()
{
    std::lock_guard lock(fMutex);
    fWoken = true;
    fChanged.notify_all();
}

void ThreadStage::settle(Clock::time_point deadline)
{
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!wait_until_quiet(std::max(left, std::chrono::milliseconds(0))))
            break;
        // The kits are quiet; once the back end has handled what it was given, the program has
        // settled.
        bool kitsQuiet = false;
        bool done = false;
        uint64 moment = 0;
        bool ran = run(
            [&] {
                moment = changes();
                // Asked again on the back end's thread, because what it has handled since the
                // first wait may have given the kits new work.
                kitsQuiet = wait_until_quiet(std::chrono::milliseconds(0));
                done = kitsQuiet && quiet();
            },
            true);
        if (!ran || done)
            break;
        if (!kitsQuiet)
            continue;
        // Without this check, a back end that stays busy while the kits are quiet could keep the
        // loop going past the deadline.
        if (Clock::now() >= deadline)
            break;
        wait_for_change(moment, deadline);
    }
    run([this] { settled(); });
}

} // namespace kit

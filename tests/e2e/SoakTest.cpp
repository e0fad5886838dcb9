// Many programs at once on the same stored commands: editors store, replace and delete them
// while add-on calls run them, through the real images and the add-on host, each with a
// scripted user. Every run must execute one whole stored text, and at the end every file must
// hold one and nothing else may be left anywhere. Bounded by counts of runs, not by time.
#include <Node.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "Journey.h"
#include "Script.h"

namespace {

using kit::script::quote;

// The texts stored: each prints one line that names it, its length set so that a reader that
// met half of one (or parts of two) prints something else, or nothing and a syntax error.
class Texts {
public:
    Texts(char tag, const std::vector<size_t>& lengths)
    {
        for (size_t i = 0; i < lengths.size(); i++) {
            std::string id = std::string(1, tag) + std::to_string(i);
            std::string line = id + ":" + std::string(lengths[i], char('a' + i % 26)) + ":" + id;
            fTexts.push_back("printf '%s\\n' '" + line + "'");
            fOutputs.insert(line + "\n");
            fQuoted.insert(quote(fTexts.back()));
        }
    }
    const std::string& operator[](size_t i) const { return fTexts[i % fTexts.size()]; }
    size_t size() const { return fTexts.size(); }
    bool is_output(const std::string& out) const { return fOutputs.count(out) != 0; }
    bool is_text(const std::string& text) const
    {
        return std::find(fTexts.begin(), fTexts.end(), text) != fTexts.end();
    }
    // Whether a quoted text, as a transcript shows it, is one of them.
    bool is_quoted(const std::string& quoted) const { return fQuoted.count(quoted) != 0; }

private:
    std::vector<std::string> fTexts;
    std::set<std::string> fOutputs;
    std::set<std::string> fQuoted;
};

// Under ThreadSanitizer every program waits a second before it ends, to meet threads that are
// still running; the programs here have none left by then, and a run of hundreds would wait
// minutes. A twentieth of that still lets a late thread show.
std::string thread_sanitizer_options()
{
    const char* options = getenv("TSAN_OPTIONS");
    return std::string("TSAN_OPTIONS=") + (options != nullptr ? options : "") +
           (options != nullptr && *options != '\0' ? ":" : "") + "atexit_sleep_ms=50";
}

// Runs programs with a scripted user from many threads; each run gets files of its own.
class Runner {
public:
    explicit Runner(std::string folder) : fFolder(std::move(folder)) {}

    struct Run {
        test::ProcessResult result;
        std::string transcript;
    };
    Run run(const std::vector<std::string>& argv, const std::vector<std::string>& script,
            const std::vector<std::string>& env)
    {
        std::string base = fFolder + "/run" + std::to_string(fNext++);
        std::string text;
        for (const std::string& line : script)
            text += line + "\n";
        test::write_file(base + ".script", text);
        std::vector<std::string> all = {"UI_SCRIPT=" + base + ".script",
                                        "UI_TRANSCRIPT=" + base + ".transcript", "UI_TIMEOUT=20",
                                        thread_sanitizer_options()};
        all.insert(all.end(), env.begin(), env.end());
        Run run;
        run.result = test::run_process(argv, all, fFolder);
        run.transcript = test::read_file(base + ".transcript");
        unlink((base + ".script").c_str());
        unlink((base + ".transcript").c_str());
        return run;
    }

private:
    std::string fFolder;
    std::atomic<int> fNext{0};
};

// Runs body(thread, round) for each of rounds on each of threads at once.
void in_parallel(int threads, int rounds, const std::function<void(int, int)>& body)
{
    std::vector<std::thread> running;
    for (int t = 0; t < threads; t++)
        running.emplace_back([&, t] {
            for (int r = 0; r < rounds; r++)
                body(t, r);
        });
    for (std::thread& thread : running)
        thread.join();
}

// What the runs came to, gathered from every thread.
struct Tally {
    std::mutex mutex;
    int whole = 0;    // runs that executed one whole stored text
    int vanished = 0; // the chosen command was deleted before it could be read
    std::vector<std::string> faults;

    void fault(const std::string& what, const Runner::Run& run)
    {
        std::lock_guard lock(mutex);
        if (faults.size() < 5) {
            faults.push_back(what + ": status " + std::to_string(run.result.status) +
                             "\nout: " + run.result.out.substr(0, 300) +
                             "\nerr: " + run.result.err.substr(0, 300) +
                             "\ntranscript: " + run.transcript.substr(0, 600));
        } else {
            faults.push_back(what);
        }
    }
    void add(int& counter)
    {
        std::lock_guard lock(mutex);
        counter++;
    }
    std::string report() const
    {
        std::string text;
        for (const std::string& fault : faults)
            text += fault + "\n---\n";
        return text;
    }
};

// The texts a transcript shows in the text field of the window with that title (its "text"
// change lines, and the field when the window comes on screen), quoted as there.
std::vector<std::string> field_texts(const std::string& transcript, const std::string& title)
{
    const std::string changed = "text " + quote(title) + " #1 ";
    const std::string shown = "show " + quote(title) + " ";
    const std::string field = "textfield \"\" = ";
    std::vector<std::string> texts;
    std::istringstream lines(transcript);
    bool inWindow = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(changed, 0) == 0) {
            texts.push_back(line.substr(changed.size()));
        } else if (line.rfind("show ", 0) == 0) {
            inWindow = line.rfind(shown, 0) == 0;
        } else if (inWindow && line.find(field) != std::string::npos) {
            std::string quoted = line.substr(line.find(field) + field.size());
            if (quoted.size() > 6 && quoted.compare(quoted.size() - 6, 6, " focus") == 0)
                quoted.resize(quoted.size() - 6);
            texts.push_back(quoted);
        } else if (line.rfind("  ", 0) != 0) {
            inWindow = false;
        }
    }
    return texts;
}

bool stored_texts_are_whole(const std::string& folder, const Texts& texts, std::string* why)
{
    for (const std::string& name : test::tree_of(folder)) {
        std::string text = test::read_file(folder + "/" + name);
        if (!texts.is_text(text)) {
            *why = name + " holds " + std::to_string(text.size()) + " bytes that are no text";
            return false;
        }
    }
    return true;
}

TEST(Soak, KestruneEditorsStoreAndDeleteWhileAddOnCallsRunTheCommands)
{
    test::Watchdog watchdog(std::chrono::seconds(110));
    test::Journey journey;
    Runner runner(journey.folder());
    const Texts texts('K', {8, 700, 3000, 12000, 40000, 90000});
    const std::string folder = journey.settings() + "/Ovelsted-Kestrune";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"A", "B"})
        test::write_file(folder + "/" + name, texts[0]);
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + journey.settings()};
    const std::string dialog = quote("Save As...       ");

    constexpr int kWriters = 6;
    constexpr int kWriterRuns = 3;
    constexpr int kRounds = 4; // store actions of a writer run, each of three kinds
    constexpr int kReaders = 8;
    constexpr int kReaderRuns = 20;
    constexpr int kEditorReaders = 3;
    constexpr int kEditorReaderRuns = 8;
    Tally tally;
    std::atomic<int> stores{0};

    auto writer = [&](int w, int r) {
        // Replaces A in place and B by a new command of that name, and makes and deletes a
        // command of its own (C<w>), which only this writer deletes; the next writer's C is
        // replaced too.
        std::string own = "C" + std::to_string(w);
        std::string next = "C" + std::to_string((w + 1) % kWriters);
        std::vector<std::string> script;
        for (int round = 0; round < kRounds; round++) {
            size_t pick = static_cast<size_t>(w * 7 + r * 5 + round * 3);
            script.push_back("choose \"Kestrune\" \"Commands\" \"A\"");
            script.push_back("type \"Kestrune\" #1 " + quote(texts[pick]));
            script.push_back("press \"Kestrune\" \"Save\"");
            for (const std::string& name : {std::string("B"), own, next}) {
                script.push_back("choose \"Kestrune\" \"Commands\" \"New\"");
                script.push_back("type \"Kestrune\" #1 " + quote(texts[++pick]));
                script.push_back("press \"Kestrune\" \"Save\"");
                script.push_back("type " + dialog + " #1 " + quote(name));
                script.push_back("press " + dialog + " \"Save\"");
                script.push_back("gone " + dialog);
            }
            script.push_back("choose \"Kestrune\" \"Commands\" " + quote(own));
            script.push_back("press \"Kestrune\" \"Delete\"");
        }
        script.push_back("close \"Kestrune\"");
        Runner::Run run = runner.run({test::program("Kestrune")}, script, env);
        stores += kRounds * 4;
        if (run.result.status != 0 || run.transcript.find("alert") != std::string::npos) {
            tally.fault("writer " + std::to_string(w), run);
            return;
        }
        // The editor read A at every round: what it showed is one whole text.
        for (const std::string& shown : field_texts(run.transcript, "Kestrune")) {
            if (shown != "\"\"" && !texts.is_quoted(shown))
                tally.fault("writer " + std::to_string(w) + " loaded a torn text", run);
        }
    };
    auto reader = [&](int t, int r) {
        static const char* const choices[] = {"\"A\"", "\"B\"", "#1", "#2"};
        Runner::Run run = runner.run({test::program("run-addon"), test::program("Kestrune")},
                                     {std::string("menu ") + choices[(t + r) % 4]}, env);
        if (run.result.status == 0 && run.result.err.empty() && texts.is_output(run.result.out)) {
            tally.add(tally.whole);
        } else if (run.result.status == 3 &&
                   run.transcript.find("chose \"C") != std::string::npos &&
                   run.transcript.find("Kestrune had problems reading") != std::string::npos) {
            // Deleted between the menu and the choice: nothing ran, as it should be.
            tally.add(tally.vanished);
        } else {
            tally.fault("add-on run", run);
        }
    };
    auto editor_reader = [&](int, int) {
        Runner::Run run = runner.run({test::program("run-addon"), test::program("Kestrune")},
                                     {"menu " + quote("Edit\xE2\x80\xA6"), "window \"Kestrune\"",
                                      "choose \"Kestrune\" \"Commands\" \"A\"",
                                      "press \"Kestrune\" \"Run\"", "close \"Kestrune\""},
                                     env);
        if (run.result.status == 0 && run.result.err.empty() && texts.is_output(run.result.out))
            tally.add(tally.whole);
        else
            tally.fault("editor run", run);
    };

    std::thread writers([&] { in_parallel(kWriters, kWriterRuns, writer); });
    std::thread editors([&] { in_parallel(kEditorReaders, kEditorReaderRuns, editor_reader); });
    in_parallel(kReaders, kReaderRuns, reader);
    editors.join();
    writers.join();

    EXPECT_TRUE(tally.faults.empty()) << tally.faults.size() << " faults:\n" << tally.report();
    printf("soak: %d stores, %d runs of whole texts, %d of a command deleted meanwhile\n",
           stores.load(), tally.whole, tally.vanished);
    EXPECT_EQ(tally.whole + tally.vanished,
              kReaders * kReaderRuns + kEditorReaders * kEditorReaderRuns)
        << "every run ran a whole text, or nothing when its command had gone";

    // At rest: each command file holds one whole text, and nothing else is anywhere.
    std::string why;
    EXPECT_TRUE(stored_texts_are_whole(folder, texts, &why)) << why;
    std::vector<std::string> settings = test::tree_of(journey.settings());
    std::vector<std::string> expected = {"Ovelsted-Kestrune", "Ovelsted-Kestrune/A",
                                         "Ovelsted-Kestrune/B"};
    for (int w = 0; w < kWriters; w++) {
        std::string own = "Ovelsted-Kestrune/C" + std::to_string(w);
        if (std::find(settings.begin(), settings.end(), own) != settings.end())
            expected.push_back(own);
    }
    expected.push_back("Ovelsted-Kestrune_winloc");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(settings, expected);
    EXPECT_NE(test::stored_position(journey.settings() + "/Ovelsted-Kestrune_winloc"), "none");
    EXPECT_EQ(test::tree_of(journey.files()), std::vector<std::string>{});
}

TEST(Soak, SolvaneAddOnRunsWhileItsEditorSaves)
{
    test::Watchdog watchdog(std::chrono::seconds(110));
    test::Journey journey;
    Runner runner(journey.folder());
    // An attribute value on this file system has a few KiB at most.
    const Texts texts('S', {4, 3000, 40, 1500});
    const std::string image =
        test::copy_with_attributes(test::program("Solvane"), journey.folder() + "/Sv");
    test::store_command(image, texts[0]);
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + journey.settings()};

    constexpr int kWriters = 6;
    constexpr int kWriterRuns = 20;
    constexpr int kReaders = 8;
    constexpr int kReaderRuns = 40;
    Tally tally;

    auto writer = [&](int w, int r) {
        Runner::Run run = runner.run(
            {image},
            {"type \"Sv\" #1 " + quote(texts[static_cast<size_t>(w + r)]), "press \"Sv\" \"Save\""},
            env);
        if (run.result.status != 0 || run.transcript.find("alert") != std::string::npos) {
            tally.fault("editor save", run);
            return;
        }
        // The window opened with the stored command: one whole text.
        std::vector<std::string> shown = field_texts(run.transcript, "Sv");
        if (shown.empty() || !texts.is_quoted(shown.front()))
            tally.fault("the editor loaded a torn text", run);
    };
    auto reader = [&](int, int) {
        Runner::Run run = runner.run({test::program("run-addon"), image}, {}, env);
        if (run.result.status == 0 && run.result.err.empty() && texts.is_output(run.result.out))
            tally.add(tally.whole);
        else
            tally.fault("add-on run", run);
    };

    std::thread writers([&] { in_parallel(kWriters, kWriterRuns, writer); });
    in_parallel(kReaders, kReaderRuns, reader);
    writers.join();

    EXPECT_TRUE(tally.faults.empty()) << tally.faults.size() << " faults:\n" << tally.report();
    printf("soak: %d saves, %d runs of whole texts\n", kWriters * kWriterRuns, tally.whole);
    EXPECT_EQ(tally.whole, kReaders * kReaderRuns);
    BNode node(image.c_str());
    attr_info info;
    ASSERT_EQ(node.GetAttrInfo("sv:command", &info), B_OK);
    std::string stored(static_cast<size_t>(info.size), '\0');
    ASSERT_EQ(node.ReadAttr("sv:command", info.type, 0, stored.data(), stored.size()), info.size);
    EXPECT_TRUE(texts.is_text(stored)) << stored.size() << " bytes";
    EXPECT_EQ(test::tree_of(journey.settings()), std::vector<std::string>{"Ovelsted-Solvane"});
    EXPECT_EQ(test::tree_of(journey.files()), std::vector<std::string>{});
}

} // namespace

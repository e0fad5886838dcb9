// addon-menus --import against real actions of each file manager's format: the commands it
// makes, chosen from Kestrune's menu on a selection of awkward names, start the same programs
// with the same arguments, in the same folder, as the file manager's own rules say it would.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include <sys/stat.h>

#include "Journey.h"

namespace {

namespace fs = std::filesystem;

// One start of the recording program: its working folder and its arguments.
struct Run {
    std::string folder;
    std::vector<std::string> arguments;
    bool operator==(const Run&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Run& run)
{
    out << "in " << run.folder << ":";
    for (const std::string& argument : run.arguments)
        out << " <" << argument << ">";
    return out;
}

// What the file manager is given: the shown folder and the selected entries in it.
struct Selection {
    std::string folder;
    std::vector<std::string> paths, names;
};

using Runs = std::vector<Run>;
using Expectation = std::function<Runs(const Selection&)>;

// One user's action as a file manager keeps it, the name it gets in Kestrune, and what the
// file manager runs for a selection, written from its documentation.
struct Action {
    const char* format; // thunar, nemo, nautilus, dolphin, actions
    std::string label;
    std::string command; // as the format writes it, @ standing for the recording program; a
                         // script's text
    std::string taken;   // the command's name in Kestrune
    Expectation runs;
};

// The recording program writes, for each start, the number of its arguments, its working
// folder, NAUTILUS_SCRIPT_SELECTED_FILE_PATHS (or "-") and the arguments, each ended by NUL.
const char kRecorder[] = "#!/bin/sh\n"
                         "printf '%s\\0' \"$#\" \"$(pwd)\" "
                         "\"${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS--}\" \"$@\" >>\"$RECORD\"\n";

std::vector<Run> read_runs(const std::string& record, std::vector<std::string>* scriptPaths)
{
    std::vector<std::string> fields;
    for (size_t at = 0; at < record.size();) {
        size_t end = record.find('\0', at);
        fields.push_back(record.substr(at, end - at));
        at = end + 1;
    }
    std::vector<Run> runs;
    for (size_t i = 0; i + 2 < fields.size();) {
        size_t count = std::stoul(fields[i]);
        if (i + 3 + count > fields.size()) {
            ADD_FAILURE() << "a record cut short";
            break;
        }
        Run run{fields[i + 1], {fields.begin() + i + 3, fields.begin() + i + 3 + count}};
        if (scriptPaths != nullptr)
            scriptPaths->push_back(fields[i + 2]);
        runs.push_back(run);
        i += 3 + count;
    }
    return runs;
}

// The runs of a command once with these arguments, or once for each entry.
Runs once(const std::string& folder, std::vector<std::string> arguments)
{
    return {{folder, std::move(arguments)}};
}

Runs each(const Selection& s, const std::function<std::vector<std::string>(size_t)>& arguments,
          const std::string& folder)
{
    Runs runs;
    for (size_t i = 0; i < s.paths.size(); i++)
        runs.push_back({folder, arguments(i)});
    return runs;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Import : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(data());
        test::write_file(recorder(), kRecorder);
        fs::permissions(recorder(), fs::perms::owner_all);
    }

    std::string home() const { return fJourney.folder() + "/home"; }
    std::string data() const { return home() + "/.local/share"; }
    std::string config() const { return fJourney.settings(); }
    std::string commands() const { return config() + "/Ovelsted-Kestrune"; }
    std::string recorder() const { return fJourney.folder() + "/rec"; }
    std::string record() const { return fJourney.folder() + "/record"; }

    test::ProcessResult menus(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {test::program("addon-menus")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::run_process(argv,
                                 {"HOME=" + home(), "XDG_DATA_HOME=" + data(),
                                  "XDG_CONFIG_HOME=" + config(), "PATH=/usr/bin:/bin"},
                                 home());
    }

    // Writes the actions in their formats, as the file managers keep them.
    void write_actions(const std::vector<Action>& actions)
    {
        std::string uca = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
        std::string dolphin = "[Desktop Entry]\nType=Service\nMimeType=all/all;\nActions=";
        std::string dolphinActions;
        int number = 0;
        for (const Action& a : actions) {
            std::string format = a.format;
            std::string command = a.command;
            for (size_t at = 0;
                 format != "nautilus" && (at = command.find('@', at)) != std::string::npos;
                 at += recorder().size())
                command.replace(at, 1, recorder());
            std::string id = "a" + std::to_string(++number);
            if (format == "thunar") {
                uca += "<action>\n\t<icon></icon>\n\t<name>" + a.label + "</name>\n\t<unique-id>" +
                       id + "</unique-id>\n\t<command>" + command +
                       "</command>\n\t<patterns>*</patterns>\n\t<other-files/>\n</action>\n";
            } else if (format == "nemo") {
                write(data() + "/nemo/actions/" + id + ".nemo_action",
                      "[Nemo Action]\nName=" + a.label + "\nExec=" + command +
                          "\nSelection=any\nExtensions=any;\n");
            } else if (format == "nautilus") {
                write(data() + "/nautilus/scripts/" + a.label, command, true);
            } else if (format == "dolphin") {
                dolphin += id + ";";
                dolphinActions +=
                    "\n[Desktop Action " + id + "]\nName=" + a.label + "\nExec=" + command + "\n";
            } else {
                write(data() + "/file-manager/actions/" + id + ".desktop",
                      "[Desktop Entry]\nType=Action\nName=" + a.label +
                          "\nProfiles=p;\n\n[X-Action-Profile p]\nExec=" + command +
                          "\nMimeTypes=all/all;\n");
            }
        }
        write(config() + "/Thunar/uca.xml", uca + "</actions>\n");
        write(data() + "/kio/servicemenus/mine.desktop", dolphin + "\n" + dolphinActions, true);
    }

    void write(const std::string& path, const std::string& text, bool executable = false)
    {
        fs::create_directories(fs::path(path).parent_path());
        test::write_file(path, text);
        if (executable)
            fs::permissions(path, fs::perms::owner_all);
    }

    // Chooses the command from Kestrune's menu on the selection (none: the folder's
    // background); answers the recorded runs.
    Runs choose(const std::string& name, const Selection& selection,
                std::vector<std::string>* scriptPaths = nullptr)
    {
        fs::remove(record());
        std::vector<std::string> argv = {test::program("run-addon"), test::program("Kestrune"),
                                         "--folder", selection.folder, "--"};
        argv.insert(argv.end(), selection.paths.begin(), selection.paths.end());
        std::string item = "\"";
        for (char c : name)
            item += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        test::ProcessResult result =
            fJourney.run(argv, {"menu " + item + "\""}, {"RECORD=" + record()});
        EXPECT_EQ(result.status, 0) << name << "\n" << result.err << fJourney.transcript;
        return read_runs(test::exists(record()) ? test::read_file(record()) : "", scriptPaths);
    }

    test::Journey fJourney;
};

// A selection of names that every layer of quoting gets wrong once: blanks, quotes, $, `,
// backslashes, a line break, a leading dash, per cent signs.
Selection awkward_selection(const std::string& folder)
{
    Selection s{folder, {}, {}};
    fs::create_directories(folder);
    for (const char* name : {"two words", "it's \"q\"", "$HOME", "`date`", "back\\slash",
                             "line\nbreak", "-dash", "50% off"}) {
        test::write_file(folder + "/" + name, "");
        s.paths.push_back(folder + "/" + name);
        s.names.push_back(name);
    }
    return s;
}

TEST_F(Import, EachFormatsActionsRunAsTheirFileManagerRunsThem)
{
    // The working folder of the file managers that start a command where the selection is;
    // Nemo starts it where it runs itself, so there it is not compared.
    const std::string any = "(any)";
    auto in = [](const Selection& s) { return s.folder; };
    const std::vector<Action> actions = {
        // Thunar: a shell command line; a code for one entry only, the command's for one
        // entry, which Kestrune runs for each; codes for all: once, a code for one the first.
        {"thunar", "Compare", "@ %F", "Compare",
         [&](const Selection& s) { return once(in(s), s.paths); }},
        {"thunar", "Open _Terminal Here", "@ --working-directory %f --launch TerminalEmulator",
         "Open Terminal Here",
         [&](const Selection& s) {
             return each(
                 s,
                 [&](size_t i) {
                     return std::vector<std::string>{"--working-directory", s.paths[i], "--launch",
                                                     "TerminalEmulator"};
                 },
                 in(s));
         }},
        {"thunar", "Shrink", "@ %f -resize 50%% small-%n; @ done # each", "Shrink",
         [&](const Selection& s) {
             Runs runs;
             for (size_t i = 0; i < s.paths.size(); i++) {
                 runs.push_back({in(s), {s.paths[i], "-resize", "50%", "small-" + s.names[i]}});
                 runs.push_back({in(s), {"done"}});
             }
             return runs;
         }},
        {"thunar", "Pack", "@ -czf &quot;my archive.tgz&quot; %N", "Pack",
         [&](const Selection& s) {
             return once(in(s), join({"-czf", "my archive.tgz"}, s.names));
         }},
        {"thunar", "First and all", "@ %f %d %F", "First and all",
         [&](const Selection& s) {
             return once(in(s), join({s.paths[0], s.folder}, s.paths));
         }},
        // Nemo: split into words without a shell; %f is the first entry's name.
        {"nemo", "Edit", "@ %F", "Edit", [&](const Selection& s) { return once(any, s.paths); }},
        {"nemo", "Name _it", "@ name=%f in %P %p 100%%", "Name it",
         [&](const Selection& s) {
             return once(any, {"name=" + s.names[0], "in", s.folder,
                               fs::path(s.folder).filename().string(), "100%"});
         }},
        {"nemo", "Own program", "<rec -r %F>", "Own program",
         [&](const Selection& s) { return once(any, join({"-r"}, s.paths)); }},
        {"nemo", "In words", "@ 'one word' two\\ words \"a \\\"b\\\"\" %q", "In words",
         [&](const Selection&) {
             return once(any, {"one word", "two words", "a \"b\"", "%q"});
         }},
        // A Nautilus script: started in the folder with the names, the paths in its
        // environment.
        {"nautilus", "Say it", std::string(kRecorder), "Say it",
         [&](const Selection& s) { return once(in(s), s.names); }},
        // Dolphin: a shell command line, codes quoted for where they stand; a code for one
        // entry runs the command for each, and without any code the entry is added.
        {"dolphin", "Per file", "@ \"file: %f\" '%n'", "Per file",
         [&](const Selection& s) {
             return each(
                 s,
                 [&](size_t i) {
                     return std::vector<std::string>{"file: " + s.paths[i], s.names[i]};
                 },
                 in(s));
         }},
        {"dolphin", "All & one", "@ %F %f", "All & one",
         [&](const Selection& s) { return once(in(s), s.paths); }},
        {"dolphin", "No code", "@ -l", "No code",
         [&](const Selection& s) {
             return each(
                 s,
                 [&](size_t i) {
                     return std::vector<std::string>{"-l", s.paths[i]};
                 },
                 in(s));
         }},
        {"dolphin", "Folders", "@ %d", "Folders",
         [&](const Selection& s) {
             return each(
                 s, [&](size_t) { return std::vector<std::string>{s.folder + "/"}; }, in(s));
         }},
        // The actions format: the first code for one entry or for all decides.
        {"actions", "Each _one", "@ %f", "Each one",
         [&](const Selection& s) {
             return each(
                 s, [&](size_t i) { return std::vector<std::string>{s.paths[i]}; }, in(s));
         }},
        {"actions", "One, then all", "@ %b %B", "One, then all",
         [&](const Selection& s) {
             return each(
                 s, [&](size_t i) { return join({s.names[i]}, s.names); }, in(s));
         }},
        {"actions", "All, then one", "@ %B x%by %c", "All, then one",
         [&](const Selection& s) {
             return once(in(s),
                         join(s.names, {"x" + s.names[0] + "y", std::to_string(s.paths.size())}));
         }},
    };
    write_actions(actions);
    // Nemo's <program> is in its actions folder.
    fs::copy_file(recorder(), data() + "/nemo/actions/rec");
    Selection selection = awkward_selection(fJourney.files() + "/Shown folder");

    test::ProcessResult result = menus({"--import"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    for (const Action& a : actions) {
        SCOPED_TRACE(a.label);
        EXPECT_TRUE(test::exists(commands() + "/" + a.taken)) << result.out;
        std::vector<std::string> scriptPaths;
        Runs runs = choose(a.taken, selection, &scriptPaths);
        Runs expected = a.runs(selection);
        for (size_t i = 0; i < runs.size() && i < expected.size(); i++) {
            if (expected[i].folder == any)
                runs[i].folder = any;
        }
        EXPECT_EQ(runs, expected) << test::read_file(commands() + "/" + a.taken);
        if (std::string(a.format) == "nautilus") {
            std::string paths;
            for (const std::string& path : selection.paths)
                paths += path + "\n";
            EXPECT_EQ(scriptPaths, std::vector<std::string>{paths});
        }
    }

    // On a folder's background nothing is selected: a command for an entry takes the shown
    // folder, as the file managers do there; the lists stay empty.
    Selection background{selection.folder, {}, {}};
    EXPECT_EQ(choose("Open Terminal Here", background),
              once(selection.folder,
                   {"--working-directory", selection.folder, "--launch", "TerminalEmulator"}));
    EXPECT_EQ(choose("Compare", background), once(selection.folder, {}));
}

// What cannot be taken is said, with the reason; a name that is taken gets a number, and no
// command of Kestrune's and no file of a file manager changes; taking the actions again takes
// nothing twice. What addon-menus wrote itself is no user's action.
TEST_F(Import, WhatCannotBeTakenIsSaidAndNothingIsOverwrittenOrChanged)
{
    const std::vector<Action> actions = {
        {"thunar", "Compare", "@ %F", "Compare (2)", nullptr},
        {"thunar", "New", "@ %F", "New (2)", nullptr},
        {"thunar", "Browse", "firefox %U", "", nullptr},
        {"thunar", "Quoted", "@ \"%f\"", "", nullptr},
        {"nemo", "Device", "@ %D", "", nullptr},
        {"actions", "Terminal", "@ %f", "", nullptr},
        {"dolphin", "Kept/Split", "@ %F", "Kept-Split", nullptr},
    };
    write_actions(actions);
    write(data() + "/nautilus/scripts/URIs", "#!/bin/sh\necho \"$NAUTILUS_SCRIPT_SELECTED_URIS\"\n",
          true);
    write(data() + "/nemo/actions/off.nemo_action",
          "[Nemo Action]\nActive=false\nName=Off\nExec=@ %F\nSelection=any\n");
    write(data() + "/nemo/actions/broken.nemo_action", "no key file\n");
    for (const auto& entry : fs::directory_iterator(data() + "/file-manager/actions")) {
        std::string text = test::read_file(entry.path());
        if (text.find("Name=Terminal") != std::string::npos)
            test::write_file(entry.path(), text + "ExecutionMode=Terminal\n");
    }
    write(commands() + "/Compare", "mine");
    // addon-menus' own entries, for every format.
    ASSERT_EQ(menus({"--all"}).status, 0);

    // Every file but Kestrune's commands.
    auto files = [&] {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(fJourney.folder())) {
            if (entry.is_regular_file() && entry.path().parent_path() != fs::path(commands()))
                found[entry.path()] = test::read_file(entry.path());
        }
        return found;
    };
    std::map<std::string, std::string> before = files();
    test::ProcessResult result = menus({"--import"});
    EXPECT_EQ(result.status, 1) << "some were left out";
    const std::string uca = config() + "/Thunar/uca.xml";
    for (
        const std::string& line : std::vector<std::string>{
            "Thunar: took \"Compare\" as \"Compare (2)\", since a command \"Compare\" was there",
            "Thunar: took \"New\" as \"New (2)\", since a command \"New\" was there",
            "Thunar: left out \"Browse\" (" + uca + "): %U (URIs) has no equivalent",
            "Thunar: left out \"Quoted\" (" + uca +
                "): %f stands inside quotes, where the file manager does not give its value as it "
                "is",
            "Nemo: left out \"Device\" (" + data() +
                "/nemo/actions/a5.nemo_action): %D (the device of an entry) has no equivalent",
            "Nemo: left out \"Off\" (" + data() +
                "/nemo/actions/off.nemo_action): it is switched off (Active=false)",
            "Nautilus: left out \"URIs\" (" + data() +
                "/nautilus/scripts/URIs): it reads the URIs that Nautilus puts in its environment, "
                "and Kestrune's commands give names and paths",
            "Dolphin: took \"Kept/Split\" as \"Kept-Split\"",
            "Caja, pcmanfm-qt: left out \"Terminal\" (" + data() +
                "/file-manager/actions/a6.desktop): it runs in a terminal (ExecutionMode=Terminal)",
            "Took 3 actions into " + commands() + " (0 there already, 6 left out)"})
        EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << line << "\n" << result.out;
    EXPECT_NE(result.err.find(data() + "/nemo/actions/broken.nemo_action: cannot be read as a "
                                       "key file (line 1: neither a group nor KEY=VALUE)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("Kestrune\""), std::string::npos) << "addon-menus' own entries";
    EXPECT_EQ(result.out.find("Solvane\""), std::string::npos);

    EXPECT_TRUE(files() == before) << "a file manager's file changed";
    EXPECT_EQ(test::read_file(commands() + "/Compare"), "mine");
    EXPECT_EQ(test::tree_of(commands()),
              (std::vector<std::string>{"Compare", "Compare (2)", "Kept-Split", "New (2)"}));

    test::ProcessResult again = menus({"--import"});
    EXPECT_NE(again.out.find("Thunar: \"Compare\" is there already, as \"Compare (2)\"\n"),
              std::string::npos)
        << again.out;
    EXPECT_NE(
        again.out.find("Took 0 actions into " + commands() + " (3 there already, 6 left out)"),
        std::string::npos)
        << again.out;
    EXPECT_EQ(test::tree_of(commands()),
              (std::vector<std::string>{"Compare", "Compare (2)", "Kept-Split", "New (2)"}));
}

// A file that cannot be read as its format is reported and its actions are not taken; the
// others are. Without a folder for Kestrune's commands nothing is taken at all.
TEST_F(Import, BrokenFilesAndAMissingCommandFolderAreReported)
{
    write(config() + "/Thunar/uca.xml", "<actions><action><name>A</name>\n");
    write(data() + "/file-manager/actions/broken.desktop", "[Desktop Entry\nType=Action\n");
    write(data() + "/kio/servicemenus/good.desktop",
          "[Desktop Entry]\nType=Service\nActions=a;\n\n[Desktop Action a]\nName=Good\nExec=true\n",
          true);
    write(commands(), "a file in the command folder's place");

    test::ProcessResult result = menus({"--import"});
    EXPECT_EQ(result.status, 1);
    for (const std::string& line : std::vector<std::string>{
             config() + "/Thunar/uca.xml: cannot be read as Thunar's actions (line 1: <action> "
                        "is never closed); its actions are not taken",
             data() + "/file-manager/actions/broken.desktop: cannot be read as a key file (line "
                      "1: a group without its ]); its actions are not taken",
             "Kestrune's command folder: " + commands() + ": is not a folder; nothing was taken"})
        EXPECT_NE(result.err.find("addon-menus: " + line + "\n"), std::string::npos) << line << "\n"
                                                                                     << result.err;
    EXPECT_EQ(test::read_file(commands()), "a file in the command folder's place");

    fs::remove(commands());
    result = menus({"--import"});
    EXPECT_EQ(result.status, 1) << "the broken files are still reported";
    EXPECT_NE(result.out.find("Dolphin: took \"Good\" as \"Good\"\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(test::read_file(commands() + "/Good"),
              "set -- $$$filepathlist$$$; [ $# -gt 0 ] || set -- $$$folderpath$$$; cd "
              "$$$folderpath$$$ && for each in \"$@\"; do true \"$each\"; done");
}

} // namespace

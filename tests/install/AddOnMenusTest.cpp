// addon-menus against a home of its own: the add-ons folder, each file manager's entries, the
// user's own files, and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "Journey.h"
#include "Markup.h"
#include "Quoting.h"

namespace {

namespace fs = std::filesystem;

// A user's own Thunar actions in forms Thunar and people write: a DOCTYPE with declarations, a
// comment, character references, CDATA, and </actions> right after the last action.
const char kUserActions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE actions [\n  <!ELEMENT actions (action)+> <!-- ] > -->\n]>\n"
    "<actions>\n"
    "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1500000000000001-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Mine &amp; &#x263A;</description>\n\t<patterns>*</patterns>\n"
    "\t<startup-notify/>\n\t<directories/>\n</action>\n"
    "  <!-- kept -->\n"
    "  <action><name><![CDATA[<raw>]]></name><unique-id>x</unique-id>"
    "<command>true</command><patterns>*.txt</patterns><text-files/></action></actions>\n";

// The 11 characters at the end, "</actions>" and its line break, are what
// FirstUseFillsTheFolderAndEveryEntryParses cuts off to get the part a file started from this one
// must begin with. A change to the ending has to be matched there.
const char kSystemActions[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>"
                              "<name>System</name><unique-id>s-1</unique-id><command>true"
                              "</command><patterns>*</patterns></action>\n</actions>\n";

// The entries of Kestrune and Solvane: for the selection, and for the folder's background (in
// the shared format Caja's and pcmanfm-qt's apart).
const std::vector<std::string> kFirstEntries = {
    "file-manager/actions/addon-menus-Kestrune-401223e5-folder.desktop",
    "file-manager/actions/addon-menus-Kestrune-401223e5-qt.desktop",
    "file-manager/actions/addon-menus-Kestrune-401223e5.desktop",
    "file-manager/actions/addon-menus-Solvane-829053dd-folder.desktop",
    "file-manager/actions/addon-menus-Solvane-829053dd-qt.desktop",
    "file-manager/actions/addon-menus-Solvane-829053dd.desktop",
    // Dolphin's: one service menu for the add-ons that show under the same conditions.
    "kio/servicemenus/addon-menus-services-ce56acc2.desktop",
    "nautilus/scripts/Kestrune",
    "nautilus/scripts/Solvane",
    "nemo/actions/addon-menus-Kestrune-401223e5-folder.nemo_action",
    "nemo/actions/addon-menus-Kestrune-401223e5.nemo_action",
    "nemo/actions/addon-menus-Solvane-829053dd-folder.nemo_action",
    "nemo/actions/addon-menus-Solvane-829053dd.nemo_action",
};

// What snapshot() keeps of one file. Contents alone would miss a file written again with the same
// bytes; the time of writing shows that, and the defaulted comparison takes all three fields into
// account.
struct FileState {
    std::string contents;
    fs::file_time_type written;
    fs::perms mode;
    bool operator==(const FileState&) const = default;
};

class AddOnMenus : public ::testing::Test {
protected:
    void SetUp() override
    {
        fHome = fDir.path() + "/home";
        fs::create_directories(fHome);
        // Stands in for the system's configuration, which menus() names in XDG_CONFIG_DIRS. It
        // lies beside the home, not in it, so snapshot() does not cover it.
        fs::create_directories(fDir / "system/Thunar");
        test::write_file(fDir / "system/Thunar/uca.xml", kSystemActions);
    }
    std::string data() const { return fHome + "/.local/share"; }
    std::string config() const { return fHome + "/.config"; }
    std::string addons() const { return data() + "/add-ons/file-manager"; }
    std::string uca() const { return config() + "/Thunar/uca.xml"; }

    // Runs the real program with its folders pointed into the temporary home. The path argument
    // decides which programs can be found, and so which file managers count as installed when no
    // option names them.
    test::ProcessResult menus(const std::vector<std::string>& arguments,
                              const std::string& path = "/usr/bin:/bin")
    {
        std::vector<std::string> argv = {test::program("addon-menus")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test::run_process(argv,
                                 {"HOME=" + fHome, "XDG_DATA_HOME=" + data(),
                                  "XDG_CONFIG_HOME=" + config(),
                                  "XDG_CONFIG_DIRS=" + fDir.path() + "/system", "PATH=" + path},
                                 fHome);
    }

    // Every file under the home, with what would show that it was written.
    std::map<std::string, FileState> snapshot()
    {
        std::map<std::string, FileState> files;
        for (const auto& entry : fs::recursive_directory_iterator(fHome)) {
            // is_regular_file() follows links, so links need a test of their own: Kestrune in the
            // add-ons folder is a link to the installed program, which is no file of the home.
            if (entry.is_symlink() || !entry.is_regular_file())
                continue;
            files[entry.path()] = {test::read_file(entry.path()), entry.last_write_time(),
                                   entry.status().permissions()};
        }
        return files;
    }

    // The entries as paths relative to data(), sorted because a folder is listed in no fixed
    // order; lists compared with the result must be sorted too. Thunar is not covered: its actions
    // share the one file uca(), which the tests check separately.
    std::vector<std::string> entry_files()
    {
        std::vector<std::string> found;
        for (const char* dir :
             {"/nemo/actions", "/nautilus/scripts", "/kio/servicemenus", "/file-manager/actions"}) {
            // A folder that was never made counts as empty; directory_iterator would throw on it.
            if (!fs::exists(data() + dir))
                continue;
            for (const auto& entry : fs::directory_iterator(data() + dir))
                found.push_back(entry.path().string().substr(data().size() + 1));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Adds a Solvane with a command of its own to the add-ons folder. Callers run menus() first,
    // which makes that folder, and again afterwards, since the new add-on has no entries until
    // then.
    std::string add_solvane(const std::string& name, const std::string& command)
    {
        std::string path = addons() + "/" + name;
        test::copy_with_attributes(test::program("Solvane"), path);
        test::store_command(path, command);
        return path;
    }

    // The id of the entries of the add-on name: the start of their file names, made of the
    // readable part of the name and a hash of it.
    std::string entry_id(const std::string& name)
    {
        std::string readable;
        for (unsigned char c : name)
            readable.push_back(isalnum(c) ? char(c) : '_');
        std::string start = "addon-menus-" + readable.substr(0, 32) + "-";
        for (const auto& entry : fs::directory_iterator(data() + "/nemo/actions")) {
            std::string file = entry.path().filename();
            if (file.compare(0, start.size(), start) == 0 &&
                file.size() == start.size() + 8 + strlen(".nemo_action"))
                return file.substr(0, start.size() + 8);
        }
        return "(no entry for " + name + ")";
    }

    // Dolphin's service menu that holds the action with that icon (an add-on's own is the one
    // exported for it, named as its entries), and that action.
    std::pair<std::string, std::string> dolphin_action(const std::string& iconName)
    {
        std::string icon = "\nIcon=" + iconName + "\n";
        for (const auto& entry : fs::directory_iterator(data() + "/kio/servicemenus")) {
            std::string text = test::read_file(entry.path());
            size_t at = text.find(icon);
            if (at == std::string::npos)
                continue;
            size_t start = text.rfind("\n[Desktop Action ", at);
            return {text, text.substr(start + 1, at + icon.size() - start - 1)};
        }
        return {"(no service menu with the icon " + iconName + ")", ""};
    }

    test::TempDir fDir;
    std::string fHome;
};

// The errors desktop-file-validate gives for what these formats add to desktop entries; any
// other message is a real fault.
bool known_extension(const std::string& line)
{
    for (const char* allowed :
         {"\"all/all\" which is an invalid MIME type", "\"all/allfiles\" which is an invalid MIME",
          "the type is \"Service\"", "\"Action\" for key \"Type\"", "\"Menu\" for key \"Type\"",
          "key \"Tooltip\"", "key \"Profiles\"", "key \"TargetContext\"", "key \"TargetLocation\"",
          "key \"ItemsList\""}) {
        if (line.find(allowed) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(AddOnMenus, FirstUseFillsTheFolderAndEveryEntryParses)
{
    test::ProcessResult result = menus({"--all"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find("Made the add-ons folder " + addons() + " with Kestrune and Solvane"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(fs::read_symlink(addons() + "/Kestrune"), test::program("Kestrune"))
        << "Kestrune is the installed one";
    EXPECT_FALSE(fs::is_symlink(addons() + "/Solvane")) << "Solvane is a file of the user's own";
    char signature[64] = {};
    EXPECT_GT(getxattr((addons() + "/Solvane").c_str(), "user.BEOS:APP_SIG", signature,
                       sizeof(signature)),
              0);

    EXPECT_EQ(entry_files(), kFirstEntries);

    for (const std::string& file : kFirstEntries) {
        std::string path = data() + "/" + file;
        bool executable =
            (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
        EXPECT_EQ(executable, file.find("nautilus") == 0 || file.find("kio") == 0) << file;
        if (file.find(".desktop") != std::string::npos) {
            test::ProcessResult valid = test::run_process({"/usr/bin/desktop-file-validate", path});
            std::string lines = valid.out + valid.err;
            size_t at = 0;
            while (at < lines.size()) {
                size_t end = lines.find('\n', at);
                std::string line = lines.substr(at, end - at);
                EXPECT_TRUE(line.empty() || known_extension(line)) << line;
                at = end == std::string::npos ? lines.size() : end + 1;
            }
        } else if (file.find("nautilus") == 0) {
            EXPECT_EQ(test::run_process({"/bin/sh", "-n", path}).status, 0) << file;
        }
    }
    // Dolphin shows the actions of a service menu in the order of their keys: the names'.
    std::string services = test::read_file(data() + "/" + kFirstEntries[6]);
    EXPECT_NE(services.find("Actions=run0000;run0001;\n"), std::string::npos) << services;
    EXPECT_LT(services.find("[Desktop Action run0000]\nName=Kestrune\n"),
              services.find("[Desktop Action run0001]\nName=Solvane\n"))
        << services;
    // pcmanfm-qt offers an action for the selection on a folder's background too, with the
    // folder as the selection: its action takes files; Caja's takes both.
    EXPECT_NE(test::read_file(data() + "/" + kFirstEntries[1]).find("\nMimeTypes=all/allfiles;\n"),
              std::string::npos);
    EXPECT_NE(test::read_file(data() + "/" + kFirstEntries[2]).find("\nMimeTypes=all/all;\n"),
              std::string::npos);
    // The user had no actions of their own: the file starts from the system's.
    test::ProcessResult xml = test::run_process({"/usr/bin/xmllint", "--noout", uca()});
    EXPECT_EQ(xml.status, 0) << xml.err;
    std::string actions = test::read_file(uca());
    EXPECT_EQ(actions.find(std::string(kSystemActions, strlen(kSystemActions) - 11)), 0u)
        << actions;
}

TEST_F(AddOnMenus, ASecondRunChangesNothingAndARemovedImageLosesItsEntries)
{
    ASSERT_EQ(menus({"--all"}).status, 0);
    add_solvane("Count lines", "wc -l $$$filepathlist$$$");
    ASSERT_EQ(menus({"--all"}).status, 0);
    std::map<std::string, FileState> before = snapshot();
    test::ProcessResult again = menus({"--all"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.find("updated"), std::string::npos) << again.out;
    EXPECT_TRUE(snapshot() == before) << "not a byte, not a time stamp";

    fs::remove(addons() + "/Count lines");
    ASSERT_EQ(menus({}).status, 0) << "the file managers that have entries are kept up to date";
    for (const std::string& file : entry_files())
        EXPECT_EQ(file.find("Count"), std::string::npos) << file;
    EXPECT_EQ(entry_files(), kFirstEntries);
    EXPECT_EQ(test::read_file(uca()).find("Count lines"), std::string::npos);
}

TEST_F(AddOnMenus, TheUsersThunarActionsSurviveByteForByte)
{
    // A user's file, the system's copied, and a user's file kept in a folder of dotfiles with a
    // link to it, which must stay a link.
    struct Case {
        std::string own;
        bool linked;
    };
    const std::string dotfiles = fHome + "/dotfiles/uca.xml";
    for (const Case& c :
         {Case{kUserActions, false}, Case{kSystemActions, false}, Case{kUserActions, true}}) {
        fs::create_directories(config() + "/Thunar");
        fs::create_directories(fHome + "/dotfiles");
        test::write_file(c.linked ? dotfiles : uca(), c.own);
        if (c.linked)
            fs::create_symlink("../../dotfiles/uca.xml", uca());
        ASSERT_EQ(menus({"--file-manager", "thunar"}).status, 0);
        std::string added = test::read_file(uca());
        EXPECT_EQ(test::run_process({"/usr/bin/xmllint", "--noout", uca()}).status, 0) << added;
        EXPECT_NE(added.find("<name>Kestrune</name>"), std::string::npos);
        ASSERT_EQ(menus({"--file-manager", "thunar"}).status, 0);
        EXPECT_EQ(test::read_file(uca()), added) << "re-adding gives the same bytes";
        ASSERT_EQ(menus({"--remove"}).status, 0);
        EXPECT_EQ(test::read_file(uca()), c.own) << "the user's file, byte for byte";
        ASSERT_EQ(menus({"--remove"}).status, 0);
        EXPECT_EQ(test::read_file(uca()), c.own);
        EXPECT_EQ(fs::is_symlink(uca()), c.linked);
        fs::remove(uca());
    }
    // A link that leads nowhere stays as it is; there is nothing to take out of it.
    fs::create_symlink("../../dotfiles/gone.xml", uca());
    test::ProcessResult dangling = menus({"--file-manager", "thunar"});
    EXPECT_EQ(dangling.status, 1);
    EXPECT_NE(dangling.err.find(uca() + ": is a link that leads to no file"), std::string::npos)
        << dangling.err;
    EXPECT_EQ(menus({"--remove"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(uca()));
    EXPECT_FALSE(fs::exists(fHome + "/dotfiles/gone.xml"));
}

// Ownership cannot go by name alone: one of the user's files sits exactly where the Kestrune
// script would go, and another only begins with the name of an entry.
TEST_F(AddOnMenus, RemoveTakesAwayExactlyWhatItMade)
{
    // The user's own files where entries go, one of them named like an entry.
    std::map<std::string, std::string> own = {
        {data() + "/nemo/actions/mine.nemo_action", "[Nemo Action]\nName=Mine\n"},
        {data() + "/nemo/actions/addon-menus-Solvane-829053dd.nemo_action.bak", "backup"},
        {data() + "/nautilus/scripts/Kestrune", "#!/bin/sh\necho my own Kestrune\n"},
        {data() + "/kio/servicemenus/other.desktop", "[Desktop Entry]\n"},
    };
    for (const auto& [path, contents] : own) {
        fs::create_directories(fs::path(path).parent_path());
        test::write_file(path, contents);
    }
    test::ProcessResult added = menus({"--all"});
    // Status 1 does not mean the run stopped: the checks below find the Solvane script and
    // Thunar's file made all the same.
    EXPECT_EQ(added.status, 1) << "the script in the way is reported";
    EXPECT_NE(added.err.find(data() + "/nautilus/scripts/Kestrune: is not one of its files"),
              std::string::npos)
        << added.err;
    EXPECT_TRUE(fs::exists(data() + "/nautilus/scripts/Solvane"));
    // Shows the file was there, so that its absence after the removal means something.
    ASSERT_TRUE(fs::exists(uca()));

    test::ProcessResult removed = menus({"--remove"});
    // The script in the way is an error when adding but not when removing, where it is simply
    // left.
    EXPECT_EQ(removed.status, 0) << removed.err;
    std::vector<std::string> left = entry_files();
    std::vector<std::string> mine = {"kio/servicemenus/other.desktop", "nautilus/scripts/Kestrune",
                                     "nemo/actions/addon-menus-Solvane-829053dd.nemo_action.bak",
                                     "nemo/actions/mine.nemo_action"};
    EXPECT_EQ(left, mine);
    for (const auto& [path, contents] : own)
        EXPECT_EQ(test::read_file(path), contents) << path;
    EXPECT_FALSE(fs::exists(uca())) << "the actions file it started from the system's is gone";
    EXPECT_TRUE(fs::exists(addons() + "/Solvane")) << "the add-ons stay";
}

TEST_F(AddOnMenus, BadInputIsReportedAndChangesNothing)
{
    // An add-ons folder that is a file: nothing at all is written.
    fs::create_directories(data() + "/add-ons");
    test::write_file(addons(), "");
    test::ProcessResult result = menus({"--all"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(addons() + ": the add-ons folder is not a folder; nothing was "
                                         "changed"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(entry_files().empty());
    EXPECT_FALSE(fs::exists(uca()));
    fs::remove(addons());

    // A Thunar file that is no XML stays as it is; the other file managers get their entries,
    // and what is no add-on image gets none.
    fs::create_directories(config() + "/Thunar");
    const std::string broken = "<actions><action><name>a &amp b</name></action></actions>\n";
    test::write_file(uca(), broken);
    ASSERT_EQ(menus({"--file-manager", "nemo"}).status, 0);
    test::write_file(addons() + "/notes.txt", "not an image");
    fs::copy_file(test::build_dir() + "/platform/libkits.so", addons() + "/libkits.so");
    result = menus({"--all"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(uca() + ": cannot be read as Thunar's actions (line 1: an '&' "
                                      "that starts no reference (write &amp;)); it stays as it "
                                      "is"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(addons() + "/notes.txt: left out: not an add-on image"),
              std::string::npos);
    EXPECT_NE(result.err.find(addons() + "/libkits.so: left out: not an add-on image"),
              std::string::npos);
    EXPECT_EQ(test::read_file(uca()), broken);
    EXPECT_EQ(entry_files(), kFirstEntries) << "Kestrune and Solvane everywhere else";

    test::ProcessResult usage = menus({"--file-manager", "finder"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("unknown file manager finder"), std::string::npos);
    EXPECT_EQ(menus({"--remove", "--all"}).status, 2);
}

TEST_F(AddOnMenus, OnlyInstalledFileManagersGetEntries)
{
    std::string bin = fDir / "bin";
    fs::create_directories(bin);
    test::write_file(bin + "/pcmanfm-qt", "#!/bin/sh\n");
    fs::permissions(bin + "/pcmanfm-qt", fs::perms::owner_all);
    test::ProcessResult result = menus({}, bin);
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected(kFirstEntries.begin(), kFirstEntries.begin() + 6);
    EXPECT_EQ(entry_files(), expected);
    EXPECT_FALSE(fs::exists(uca()));
}

// The Nautilus script is run by the shell itself, with the environment Nautilus gives it: the
// selection arrives from the URIs exactly (never from the arguments, which Nautilus has put
// through its % expansion), and the background gives the shown folder and no selection.
TEST_F(AddOnMenus, TheScriptEntryHandsOverTheSelectionFromItsUris)
{
    const std::string out = fDir / "out";
    const std::string name = "It's $HOME \"quoted\" \\ 100 & more";
    ASSERT_EQ(menus({"--file-manager", "nautilus"}).status, 0);
    add_solvane(name, "for f in $$$filepathlist$$$; do printf '<%s>' \"$f\"; done > '" + out +
                          "'; printf '[%s]' $$$folderpath$$$ >> '" + out + "'");
    ASSERT_EQ(menus({"--file-manager", "nautilus"}).status, 0);
    std::string folder = fDir / "files";
    fs::create_directories(folder);
    struct File {
        std::string name, uri; // as Nautilus writes the URI
    };
    const std::vector<File> files = {
        {"50% off", "50%25%20off"},           {"50off", "50off"},
        {"dl%20name.txt", "dl%2520name.txt"}, {"it's $x", "it's%20$x"},
        {"line\nbreak", "line%0Abreak"},      {"-dash", "-dash"},
        {"back\\slash", "back%5Cslash"},
    };
    std::string uris;
    std::string expected;
    for (const File& file : files) {
        test::write_file(folder + "/" + file.name, "");
        uris += "file://" + folder + "/" + file.uri + "\n";
        expected += "<" + folder + "/" + file.name + ">";
    }
    expected += "[" + folder + "]";
    std::string script = data() + "/nautilus/scripts/" + name;
    // The arguments as Nautilus 43 mangles them; the script must not look at them.
    test::ProcessResult ran =
        test::run_process({script, "50off", "dl0name.txt"},
                          {"XDG_CONFIG_HOME=" + config(), "NAUTILUS_SCRIPT_SELECTED_URIS=" + uris,
                           "NAUTILUS_SCRIPT_CURRENT_URI=file://" + folder},
                          folder);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(test::read_file(out), expected);

    fs::create_directories(folder + "/100% sure");
    ran = test::run_process({script},
                            {"XDG_CONFIG_HOME=" + config(), "NAUTILUS_SCRIPT_SELECTED_URIS=",
                             "NAUTILUS_SCRIPT_CURRENT_URI=file://" + folder + "/100%25%20sure"},
                            fDir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(test::read_file(out), "[" + folder + "/100% sure]")
        << "the background: no selection, the shown folder";
}

// Each format is written so that its file manager shows the name as it is: the codes it expands
// in labels, and its toolkit's mnemonic mark, escaped; Caja and pcmanfm-qt, which read the
// shared format differently, get an action each.
TEST_F(AddOnMenus, LabelsAreWrittenTheWayEachFileManagerReadsThem)
{
    struct Case {
        std::string name;
        std::string nemo, thunar, dolphin, caja, qt;
        std::string nautilus; // the script's name; empty: none (Nautilus would expand a %)
    };
    const std::vector<Case> cases = {
        {"Tab_under & amp", "Tab__under & amp", "Tab__under &amp; amp", "Tab_under & amp",
         "Tab__under & amp", "Tab_under && amp", "Tab__under & amp"},
        {"50% %%", "50%% %%%%", "50% %%", "50% %%", "50%% %%%%", "50%% %%%%", ""},
        {"%f%F%u", "%%f%%F%%u", "%f%F%u", "%f%F%u", "%%f%%F%%u", "%%f%%F%%u", ""},
        {"q'\"]]> \\", "q'\"]]> \\\\", "q&apos;&quot;]]&gt; \\", "q'\"]]> \\\\", "q'\"]]> \\\\",
         "q'\"]]> \\\\", "q'\"]]> \\"},
    };
    ASSERT_EQ(menus({"--all"}).status, 0);
    for (const Case& c : cases)
        add_solvane(c.name, "true");
    ASSERT_EQ(menus({"--all"}).status, 0);
    for (const Case& c : cases) {
        std::string id = entry_id(c.name);
        std::string nemo = test::read_file(data() + "/nemo/actions/" + id + ".nemo_action");
        EXPECT_NE(nemo.find("\nName=" + c.nemo + "\n"), std::string::npos) << nemo;
        EXPECT_NE(test::read_file(uca()).find("<name>" + c.thunar + "</name>"), std::string::npos)
            << c.name;
        std::string dolphin = dolphin_action(id).second;
        EXPECT_NE(dolphin.find("]\nName=" + c.dolphin + "\n"), std::string::npos) << dolphin;
        std::string caja = test::read_file(data() + "/file-manager/actions/" + id + ".desktop");
        EXPECT_NE(caja.find("\nName=" + c.caja + "\n"), std::string::npos) << caja;
        std::string qt = test::read_file(data() + "/file-manager/actions/" + id + "-qt.desktop");
        EXPECT_NE(qt.find("\nName=" + c.qt + "\n"), std::string::npos) << qt;
        const std::string which = "ShowIfTrue=sh -c 'test \"$(cat /proc/$PPID/comm)\" ";
        EXPECT_NE(qt.find(which + "!= caja && printf true'\n"), std::string::npos) << qt;
        EXPECT_NE(caja.find(which + "= caja && printf true'\n"), std::string::npos) << caja;
        // A % in a script's own name would be expanded by Nautilus: such an add-on gets none.
        std::string script = c.nautilus.empty() ? c.name : c.nautilus;
        EXPECT_EQ(fs::exists(data() + "/nautilus/scripts/" + script), !c.nautilus.empty())
            << c.name;
    }
}

// Conditions stored on the image travel with cp -a, are shown as they were set, and reach each
// format's entry as far as it can express them; what cannot be is said once.
TEST_F(AddOnMenus, ConditionsAreKeptOnTheImageAndCarriedByTheEntries)
{
    ASSERT_EQ(menus({"--all"}).status, 0);
    add_solvane("Shrink", "true");
    test::ProcessResult set = menus({"--set", "Shrink", "patterns=*.jpg;*.JPEG", "selection=files",
                                     "count=multiple", "submenu=Tools", "icon=edit-cut", "--all"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("Dolphin: the add-on Shrink: Dolphin's service menus match MIME types, "
                           "not names"),
              std::string::npos)
        << set.out;
    const std::string shown = "patterns=*.jpg;*.JPEG\nselection=files\ncount=multiple\n"
                              "submenu=Tools\nicon=edit-cut\n";
    EXPECT_EQ(menus({"--show", "Shrink"}).out, shown);
    ASSERT_EQ(test::run_process({"/bin/cp", "-a", addons() + "/Shrink", addons() + "/Copy"}).status,
              0);
    EXPECT_EQ(menus({"--show", addons() + "/Copy"}).out, shown) << "cp -a keeps them";
    ASSERT_EQ(menus({"--all"}).status, 0);

    std::string id = entry_id("Shrink");
    std::string nemo = test::read_file(data() + "/nemo/actions/" + id + ".nemo_action");
    EXPECT_NE(nemo.find("\nSelection=m\nExtensions=jpg;JPEG;\n"), std::string::npos) << nemo;
    EXPECT_NE(nemo.find("\nIcon-Name=edit-cut\n"), std::string::npos) << nemo;
    EXPECT_FALSE(fs::exists(data() + "/nemo/actions/" + id + "-folder.nemo_action"))
        << "an empty selection fits none of the conditions: no background entry";
    std::string uca_text = test::read_file(uca());
    std::string action = uca_text.substr(uca_text.find("<name>Shrink</name>"));
    action = action.substr(0, action.find("</action>"));
    // Thunar's range takes two numbers; its patterns their case.
    EXPECT_NE(action.find("<range>2-2147483647</range>\n\t<patterns>*.jpg;*.JPG;*.JPEG;*.jpeg"
                          "</patterns>\n\t<audio-files/>"),
              std::string::npos)
        << action;
    EXPECT_EQ(action.find("<directories/>"), std::string::npos) << action;
    EXPECT_NE(action.find("<submenu>Tools</submenu>"), std::string::npos) << action;
    std::string dolphin = dolphin_action("edit-cut").first;
    EXPECT_NE(
        dolphin.find("MimeType=all/allfiles;\nX-KDE-MinNumberOfUrls=2\nX-KDE-Submenu=Tools\n"),
        std::string::npos)
        << dolphin;
    std::string actions = test::read_file(data() + "/file-manager/actions/" + id + ".desktop");
    EXPECT_NE(actions.find("MimeTypes=all/allfiles;\nBasenames=*.jpg;*.JPEG;\nMatchcase=false\n"
                           "SelectionCount=>1\n"),
              std::string::npos)
        << actions;
    bool menu = false;
    for (const auto& entry : fs::directory_iterator(data() + "/file-manager/actions")) {
        std::string text = test::read_file(entry.path());
        if (text.find("Type=Menu\nName=Tools\n") != std::string::npos) {
            menu = true;
            std::string copy = entry_id("Copy");
            EXPECT_NE(
                text.find("ItemsList=" + copy + ";" + copy + "-qt;" + id + ";" + id + "-qt;\n"),
                std::string::npos)
                << text;
        }
    }
    EXPECT_TRUE(menu) << "the submenu of the shared format";

    // Caja takes an action into a submenu only when it reads the submenu's file first, in the
    // order the file system lists the folder (which directory_iterator follows too): with many
    // entries in it, the file is listed first all the same, and keeps its name.
    for (int i = 0; i < 8; i++)
        test::copy_with_attributes(addons() + "/Copy", addons() + "/Tool " + std::to_string(i));
    ASSERT_EQ(menus({"--all"}).status, 0);
    bool seen = false;
    for (const auto& entry : fs::directory_iterator(data() + "/file-manager/actions")) {
        std::string name = entry.path().filename();
        seen = seen ||
               test::read_file(entry.path()).find("Type=Menu\nName=Tools\n") != std::string::npos;
        EXPECT_TRUE(seen || (name.find("Tool_") == std::string::npos &&
                             name.find(entry_id("Copy")) == std::string::npos &&
                             name.find(id) == std::string::npos))
            << name << " is listed before the submenu";
    }
    EXPECT_EQ(menus({"--all"}).out.find("updated"), std::string::npos)
        << "the submenu's file keeps the name it was given";
    for (int i = 0; i < 8; i++)
        fs::remove(addons() + "/Tool " + std::to_string(i));
    EXPECT_TRUE(fs::exists(data() + "/nautilus/scripts/Tools/Shrink"));
    EXPECT_FALSE(fs::exists(data() + "/nautilus/scripts/Shrink"));

    // Cleared, the entries are what they were; the submenu's folder goes.
    ASSERT_EQ(menus({"--set", "Copy", "submenu=", "--all"}).status, 0);
    ASSERT_EQ(menus({"--set", "Shrink",
                     "patterns=", "selection=", "count=", "submenu=", "icon=", "--all"})
                  .status,
              0);
    EXPECT_EQ(menus({"--show", "Shrink"}).out, "");
    EXPECT_FALSE(fs::exists(data() + "/nautilus/scripts/Tools"));
    EXPECT_TRUE(fs::exists(data() + "/nemo/actions/" + id + "-folder.nemo_action"));

    struct Bad {
        std::vector<std::string> arguments;
        const char* says;
    };
    const std::vector<Bad> bad = {
        {{"--set", "Shrink", "colour=red"}, "unknown key colour"},
        {{"--set", "Shrink", "selection=some"}, "selection: files, folders or any"},
        {{"--set", "Shrink", "count=2"}, "count: single, multiple or any"},
        {{"--set", "Shrink", "types=image"}, "types: image is no MIME type"},
        {{"--set", "Shrink", "icon=a/b"}, "icon: an icon name or an absolute path"},
        // Bytes that Thunar's XML (and the key files) cannot hold would make the user's whole
        // actions file unreadable.
        {{"--set", "Shrink", "submenu=\xff\xfe"}, "submenu: a value is one line of UTF-8 text"},
        {{"--set", "Shrink", "patterns=a\x01b"}, "patterns: a value is one line of UTF-8 text"},
        {{"--set", "Shrink"}, "--set needs KEY=VALUE"},
        {{"--set", "Nothing", "count=single"}, "Nothing: no add-on image"},
        {{"--show", "Nothing"}, "Nothing: no add-on image"},
    };
    for (const Bad& b : bad) {
        test::ProcessResult result = menus(b.arguments);
        EXPECT_NE(result.status, 0) << b.says;
        EXPECT_NE(result.err.find(b.says), std::string::npos) << result.err;
    }
    EXPECT_EQ(menus({"--show", "Shrink"}).out, "") << "a refused --set stores nothing";

    // A value stored by other means is reported and left out; the files stay readable.
    ASSERT_EQ(setxattr((addons() + "/Shrink").c_str(), "user.addon-menus.submenu", "\xff", 1, 0),
              0);
    test::ProcessResult stored = menus({"--all"});
    EXPECT_EQ(stored.status, 1);
    EXPECT_NE(stored.err.find(addons() + "/Shrink: its condition is left out: submenu: a value is "
                                         "one line of UTF-8 text"),
              std::string::npos)
        << stored.err;
    EXPECT_EQ(test::run_process({"/usr/bin/xmllint", "--noout", uca()}).status, 0);
}

// The watcher makes the entries again after a change to the add-ons folder: a new copy gets its
// entries, a condition set on an image with setfattr reaches them, a removed image loses them.
// Each wait has a generous limit; how long each took is printed (the aim is well below 2 s).
TEST_F(AddOnMenus, TheWatcherFollowsTheFolder)
{
    const std::string script = R"sh(
        set -u
        addon-menus --watch --file-manager nemo >"$WORK/watch.log" 2>&1 &
        watcher=$!
        trap 'kill $watcher 2>/dev/null' EXIT
        # Waits up to 30 s for the condition; prints how long it took, in milliseconds.
        until_true() {
            start=$(date +%s%N)
            for _ in $(seq 600); do
                if eval "$1"; then echo "$(( ($(date +%s%N) - start) / 1000000 ))"; return 0; fi
                sleep 0.05
            done
            echo "never: $1"; return 1
        }
        actions=$XDG_DATA_HOME/nemo/actions
        until_true '[ -n "$(ls "$actions" 2>/dev/null | grep Solvane)" ]' >/dev/null || exit 1
        addons=$(addon-menus --print-folder)
        cp -a "$addons/Solvane" "$addons/New copy"
        until_true 'ls "$actions" | grep -q New_copy' || exit 1
        setfattr -n user.addon-menus.count -v single "$addons/New copy"
        until_true 'grep -q "^Selection=s$" "$actions"/addon-menus-New_copy-*' || exit 1
        rm "$addons/New copy"
        until_true '! ls "$actions" | grep -q New_copy' || exit 1
    )sh";
    test::ProcessResult result = test::run_process(
        {"/bin/sh", "-c", script},
        {"HOME=" + fHome, "XDG_DATA_HOME=" + data(), "XDG_CONFIG_HOME=" + config(),
         "XDG_CONFIG_DIRS=" + fDir.path() + "/system", "WORK=" + fDir.path(),
         "PATH=" + fs::path(test::program("addon-menus")).parent_path().string() +
             ":/usr/bin:/bin"},
        fHome);
    EXPECT_EQ(result.status, 0) << result.out << test::read_file(fDir / "watch.log");
    std::cout << "milliseconds from a change to the entries (new copy, condition, removal): "
              << result.out;
}

TEST_F(AddOnMenus, NamesInMessagesAreEscaped)
{
    ASSERT_EQ(menus({"--all"}).status, 0);
    add_solvane("two\nlines\x1b[31m", "true");
    test::ProcessResult result = menus({"--all"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("/two\\nlines\\x1b[31m: left out"), std::string::npos) << result.err;
    test::ProcessResult unknown = menus({"--file-manager", "x\ny"});
    EXPECT_NE(unknown.err.find("unknown file manager x\\ny "), std::string::npos) << unknown.err;
    for (const char* name : {"caja", "pcmanfm-qt", "actions"})
        EXPECT_EQ(menus({"--file-manager", name}).status, 1) << name << ": only the name above";
}

// A value in a key file: the backslash, line breaks, tabs and a blank at the start are
// written as escapes, everything else as it is.
TEST(Quoting, KeyValuesEscapeWhatAKeyFileCannotHold)
{
    struct Case {
        const char* value;
        const char* written;
    };
    // A blank becomes \s only at the very start; those inside and at the end stay. Quotes, the
    // dollar sign, the control character 1 and letters beyond ASCII are not touched, and an empty
    // value stays empty.
    const Case cases[] = {
        {"plain", "plain"},
        {" leading blank", "\\sleading blank"},
        {"inner  blanks ", "inner  blanks "},
        {"back\\slash", "back\\\\slash"},
        {"line\nbreak\ttab\rreturn", "line\\nbreak\\ttab\\rreturn"},
        {"\"quotes\" $ ` \x01 日", "\"quotes\" $ ` \x01 日"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoting::key_value(c.value), c.written) << c.value;
}

TEST(Markup, ElementsAndTheirRanges)
{
    std::string text = "<?xml version=\"1.0\"?>\n<a x='1'>t&lt;<b/><c>v</c><!-- c --></a>\n";
    std::string error;
    std::unique_ptr<markup::Element> root = markup::parse(text, &error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->name, "a");
    // Only the element's own text, with the reference decoded: the "v" belongs to the child c, and
    // the comment adds neither text nor a child.
    EXPECT_EQ(root->text, "t<");
    ASSERT_EQ(root->children.size(), 2u);
    // The range runs from the '<' of the opening tag to just past the '>' of the closing one, as
    // offsets into the text that was parsed, so end - begin is the length of the whole element.
    EXPECT_EQ(
        text.substr(root->children[1]->begin, root->children[1]->end - root->children[1]->begin),
        "<c>v</c>");
    // contentEnd is the offset of the '<' that starts the closing tag, which is 4 characters long
    // here.
    EXPECT_EQ(text.substr(root->contentEnd, 4), "</a>");

    struct Bad {
        const char* text;
        const char* says;
    };
    const Bad bad[] = {
        {"<a><b></a>", "line 1: <b> is closed by </a>"},
        {"<a>\n\n<b>", "line 3: <b> is never closed"},
        {"<a x=1/>", "without quotes"},
        {"<a x='1' x='2'/>", "the attribute x twice"},
        {"<a>&nbsp;</a>", "unknown entity &nbsp;"},
        {"<a/><b/>", "text after the root element"},
        {"<a>\xff</a>", "not UTF-8"},
        {"<a><!-- a -- b --></a>", "\"--\" inside a comment"},
        {"", "no root element"},
        {"<a>]]></a>", "\"]]>\" in text"},
    };
    // The error string is shared by the rounds, but a message left over from the case before would
    // not pass, since no two cases expect the same words.
    for (const Bad& b : bad) {
        EXPECT_EQ(markup::parse(b.text, &error), nullptr) << b.text;
        EXPECT_NE(error.find(b.says), std::string::npos) << b.text << ": " << error;
    }
}

} // namespace

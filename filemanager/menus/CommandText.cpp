#include "CommandText.h"

#include <cctype>
#include <cstring>
#include <span>
#include <vector>

#include "Quoting.h"

namespace addon_menus {

namespace {

const char kPaths[] = "$$$filepathlist$$$";
const char kNames[] = "$$$filenamelist$$$";
const char kFolder[] = "$$$folderpath$$$";
const char kFolderName[] = "$$$foldername$$$";

// What a code stands for.
enum class Value {
    EntryPath,        // of one entry
    EntryName,        // its name
    EntryFolder,      // the folder holding it: the selection's folder
    EntryFolderSlash, // the same written with a / at its end (Dolphin's %d)
    Paths,            // of all entries
    Names,
    Folder, // the folder shown
    FolderName,
    Count,   // of the entries
    Percent, // a %
    Nothing, // no text at all
    Kept,    // the code itself, as written (a letter that is no code, for some)
    None,    // something Kestrune's placeholders do not give
};

// Whether a code is about one entry, all of them, or neither: which makes the file managers
// that decide so run the command once for each entry or once.
enum class Role { Single, Plural, Neither };

struct Code {
    char letter;
    Value value;
    Role role;
    const char* what; // for a code without an equivalent
};

// Each format's codes, as each file manager's documentation describes them; what they give
// where they are documented vaguely (the first entry, a folder's form) was measured with the
// file managers themselves.
const Code kThunarCodes[] = {
    {'f', Value::EntryPath, Role::Single, nullptr},
    {'F', Value::Paths, Role::Plural, nullptr},
    {'n', Value::EntryName, Role::Single, nullptr},
    {'N', Value::Names, Role::Plural, nullptr},
    // The folder of the first entry; Thunar does not run a command again for it.
    {'d', Value::EntryFolder, Role::Neither, nullptr},
    {'D', Value::None, Role::Plural, "the folder of each selected entry"},
    {'u', Value::None, Role::Single, "a URI"},
    {'U', Value::None, Role::Plural, "URIs"},
};

const Code kNemoCodes[] = {
    {'F', Value::Paths, Role::Plural, nullptr},
    {'P', Value::Folder, Role::Neither, nullptr},
    {'p', Value::FolderName, Role::Neither, nullptr},
    // The name of the first entry (Nemo runs a command once).
    {'f', Value::EntryName, Role::Single, nullptr},
    {'N', Value::EntryName, Role::Single, nullptr},
    {'U', Value::None, Role::Plural, "URIs"},
    {'D', Value::None, Role::Single, "the device of an entry"},
    {'e', Value::None, Role::Single, "a name without its extension"},
    {'X', Value::None, Role::Neither, "the window's id"},
};

const Code kDolphinCodes[] = {
    {'f', Value::EntryPath, Role::Single, nullptr},
    {'F', Value::Paths, Role::Plural, nullptr},
    {'n', Value::EntryName, Role::Single, nullptr},
    {'N', Value::Names, Role::Plural, nullptr},
    {'d', Value::EntryFolderSlash, Role::Single, nullptr},
    {'D', Value::None, Role::Plural, "the folder of each selected entry"},
    {'u', Value::None, Role::Single, "a URI"},
    {'U', Value::None, Role::Plural, "URIs"},
    {'i', Value::None, Role::Neither, "the icon"},
    {'c', Value::None, Role::Neither, "the translated name"},
    {'k', Value::None, Role::Neither, "the service menu's file"},
    {'v', Value::None, Role::Neither, "a device"},
    {'m', Value::None, Role::Neither, "a small icon"},
};

const Code kActionsCodes[] = {
    {'f', Value::EntryPath, Role::Single, nullptr},
    {'F', Value::Paths, Role::Plural, nullptr},
    {'b', Value::EntryName, Role::Single, nullptr},
    {'B', Value::Names, Role::Plural, nullptr},
    {'d', Value::EntryFolder, Role::Single, nullptr},
    {'c', Value::Count, Role::Neither, nullptr},
    // No text; only how often the command runs.
    {'o', Value::Nothing, Role::Single, nullptr},
    {'O', Value::Nothing, Role::Plural, nullptr},
    {'D', Value::None, Role::Plural, "the folder of each selected entry"},
    {'u', Value::None, Role::Single, "a URI"},
    {'U', Value::None, Role::Plural, "URIs"},
    {'m', Value::None, Role::Single, "a MIME type"},
    {'M', Value::None, Role::Plural, "MIME types"},
    {'w', Value::None, Role::Single, "a name without its extension"},
    {'W', Value::None, Role::Plural, "names without their extensions"},
    {'x', Value::None, Role::Single, "an extension"},
    {'X', Value::None, Role::Plural, "extensions"},
    {'h', Value::None, Role::Neither, "the host of a URI"},
    {'n', Value::None, Role::Neither, "the user of a URI"},
    {'p', Value::None, Role::Neither, "the port of a URI"},
    {'s', Value::None, Role::Neither, "the scheme of a URI"},
};

// How often a file manager runs the command for a selection of several entries.
enum class Runs {
    Once,
    EachForSingleCodes, // once for each entry when there are codes for one entry only
    FirstCodeDecides,   // the first code for one entry or for all decides
    EachUnlessPlural,   // once for each entry unless there is a code for all
};

// How a file manager reads an action's command.
struct Rules {
    std::span<const Code> codes;
    Value unknown;     // what a letter that is no code gives: Nothing or Kept
    bool shellText;    // run by the shell (else split into words and started directly)
    bool quotesAware;  // a code in quotes gives its value for there (else mangled)
    bool startsInside; // the command starts in the selection's folder
    Runs runs;
    bool singleFirst;  // when run once, a code for one entry gives the first (else nothing)
    bool appendsEntry; // a command without any code gets the entry at its end
};

Rules rules_of(Dialect dialect)
{
    switch (dialect) {
    case Dialect::Thunar:
        return {kThunarCodes, Value::Nothing,           true, false,
                true,         Runs::EachForSingleCodes, true, false};
    case Dialect::Nemo:
        return {kNemoCodes, Value::Kept, false, false, false, Runs::Once, true, false};
    case Dialect::Dolphin:
        return {kDolphinCodes, Value::Kept, true, true, true, Runs::EachUnlessPlural, false, true};
    case Dialect::Actions:
    case Dialect::Script:
        break;
    }
    return {kActionsCodes, Value::Nothing, false, false, true, Runs::FirstCodeDecides, true, false};
}

const Code* find_code(const Rules& rules, char letter)
{
    for (const Code& code : rules.codes) {
        if (code.letter == letter)
            return &code;
    }
    return nullptr;
}

// The roles of the codes in text, in their order (%% is no code).
std::vector<Role> roles_in(const Rules& rules, const std::string& text)
{
    std::vector<Role> roles;
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '%')
            continue;
        if (const Code* code = find_code(rules, text[i + 1]))
            roles.push_back(code->role);
        i++;
    }
    return roles;
}

bool each_entry(const Rules& rules, const std::vector<Role>& roles)
{
    auto has = [&](Role role) {
        for (Role r : roles) {
            if (r == role)
                return true;
        }
        return false;
    };
    switch (rules.runs) {
    case Runs::Once:
        return false;
    case Runs::EachForSingleCodes:
        return has(Role::Single) && !has(Role::Plural);
    case Runs::EachUnlessPlural:
        return !has(Role::Plural);
    case Runs::FirstCodeDecides:
        for (Role role : roles) {
            if (role != Role::Neither)
                return role == Role::Single;
        }
        return false;
    }
    return false;
}

// Where a code stands in the command line.
enum class Place { Plain, Double, Single, Escaped };

// What a % gives: how many characters of the command it takes, and its text: literal text of
// the command, or shell text that gives a value.
struct Expansion {
    size_t length;
    std::string text;
    bool literal;
};

// Writes the values of codes as shell text: in the loop over the entries the one of this run
// ($each), else the first entry ($1) of the path list set as the arguments.
class Values {
public:
    Values(const Rules& rules, bool each) : fRules(rules), fEach(each) {}

    // What the % at text[at] gives where it stands; sets the refusal when it has no equivalent.
    Expansion expand(const std::string& text, size_t at, Place place)
    {
        if (at + 1 >= text.size())
            return {1, "%", true};
        char letter = text[at + 1];
        const Code* code = find_code(fRules, letter);
        if (letter == '%')
            return {2, "%", true};
        // A letter that is no code: the % stays, and the letter is read as any other.
        if (code == nullptr && fRules.unknown == Value::Kept)
            return {1, "%", true};
        std::string name = std::string("%") + letter;
        if (place == Place::Escaped) {
            refuse(name + " follows a backslash, which the file manager's value does not keep");
            return {2, "", true};
        }
        if (code == nullptr || code->value == Value::Nothing)
            return {2, "", true};
        if (code->value == Value::None) {
            refuse(name + " (" + code->what + ") has no equivalent");
            return {2, "", true};
        }
        bool list = code->value == Value::Paths || code->value == Value::Names;
        if (place != Place::Plain && (!fRules.quotesAware || list)) {
            refuse(name + " stands inside quotes, where the file manager does not give its value "
                          "as it is");
            return {2, "", true};
        }
        std::string plain = expression(code->value);
        if (place == Place::Plain || plain.empty())
            return {2, plain, false};
        // In double quotes a variable stands as it is; else the quotes are closed before the
        // value and opened again after it.
        if (place == Place::Double && plain[0] == '"')
            return {2, plain.substr(1, plain.size() - 2), false};
        std::string quote = place == Place::Double ? "\"" : "'";
        return {2, quote + plain + quote, false};
    }

    bool usesArguments() const { return fArguments; }
    const std::string& refusal() const { return fRefusal; }
    void refuse(const std::string& why)
    {
        if (fRefusal.empty())
            fRefusal = why;
    }

private:
    std::string expression(Value value)
    {
        switch (value) {
        case Value::EntryPath:
            return entry("\"${each}\"", "\"${1}\"");
        case Value::EntryName:
            return entry("\"${each##*/}\"", "\"${1##*/}\"");
        case Value::EntryFolderSlash:
            return entry("\"${each%/*}/\"", "\"${1%/*}/\"");
        case Value::EntryFolder:
        case Value::Folder:
            return kFolder;
        case Value::Paths:
            return kPaths;
        case Value::Names:
            return kNames;
        case Value::FolderName:
            return kFolderName;
        case Value::Count:
            fArguments = true;
            return "$#";
        default:
            return "";
        }
    }

    std::string entry(const char* ofThisRun, const char* first)
    {
        if (fEach)
            return ofThisRun;
        if (!fRules.singleFirst)
            return "";
        fArguments = true;
        return first;
    }

    const Rules& fRules;
    bool fEach;
    bool fArguments = false;
    std::string fRefusal;
};

// A literal word (or part of one) for the shell: as it is when nothing in it is special there.
std::string literal(const std::string& text, bool firstWord)
{
    for (char c : text) {
        bool safe = isalnum(static_cast<unsigned char>(c)) || strchr("_-+./:,@%^", c) != nullptr ||
                    (c == '=' && !firstWord);
        if (!safe)
            return quoting::shell(text);
    }
    return text;
}

// A command line that the file manager hands to the shell: the codes are replaced, quoting and
// all else stays; comments go. *compound tells whether it is more than one simple command.
std::string shell_text(const std::string& text, Values* values, bool* compound)
{
    std::string out;
    // What the text is inside: ' and " quotes, ` and $( substitutions; empty: the command
    // line itself.
    std::string inside;
    bool escaped = false;
    *compound = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        char top = inside.empty() ? 0 : inside.back();
        if (c == '%') {
            Place place = escaped       ? Place::Escaped
                          : top == '\'' ? Place::Single
                          : top == '"'  ? Place::Double
                                        : Place::Plain;
            Expansion e = values->expand(text, i, place);
            out += e.text;
            i += e.length - 1;
            escaped = false;
            continue;
        }
        escaped = false;
        if (top == '\'') {
            if (c == '\'')
                inside.pop_back();
            out.push_back(c);
            continue;
        }
        if (c == '\\' && i + 1 < text.size()) {
            out.push_back(c);
            if (text[i + 1] == '%')
                escaped = true;
            else
                out.push_back(text[++i]);
            continue;
        }
        if (c == '$' && i + 1 < text.size() && text[i + 1] == '(') {
            inside.push_back('(');
            out += "$(";
            i++;
            continue;
        }
        if (top == '"') {
            if (c == '"')
                inside.pop_back();
            else if (c == '`')
                inside.push_back('`');
            out.push_back(c);
            continue;
        }
        char before = out.empty() ? ' ' : out.back();
        if (c == '#' && top != '`' && strchr(" \t\n;&|()", before) != nullptr) {
            // A comment, to the end of its line.
            while (i + 1 < text.size() && text[i + 1] != '\n')
                i++;
            continue;
        }
        if (c == '\'' || c == '"')
            inside.push_back(c);
        else if (c == '`' && top == '`')
            inside.pop_back();
        else if (c == '`')
            inside.push_back('`');
        else if (c == '(' && top == '(')
            inside.push_back('(');
        else if (c == ')' && top == '(')
            inside.pop_back();
        else if (inside.empty() && strchr(";&|\n", c) != nullptr)
            *compound = true;
        out.push_back(c);
    }
    if (!inside.empty())
        values->refuse("a quote or substitution in its command is never closed");
    size_t end = out.find_last_not_of(" \t\n");
    return end == std::string::npos ? "" : out.substr(0, end + 1);
}

// A command line that the file manager splits into words the shell's way (quotes and
// backslashes, nothing expanded) and starts without a shell, its codes replaced before: each
// word written for the shell.
std::string words_text(const std::string& text, Values* values)
{
    std::vector<std::string> words;
    std::string word;    // written for the shell
    std::string pending; // literal bytes of the word, not yet written
    bool content = false;
    char quote = 0;
    auto flush = [&] {
        if (!pending.empty())
            word += literal(pending, words.empty());
        pending.clear();
    };
    auto expand = [&](size_t* i, Place place) {
        Expansion e = values->expand(text, *i, place);
        *i += e.length - 1;
        if (e.literal) {
            pending += e.text;
        } else {
            flush();
            word += e.text;
        }
        content = content || !e.text.empty();
    };
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        char next = i + 1 < text.size() ? text[i + 1] : 0;
        if (c == '%') {
            expand(&i, quote == '\'' ? Place::Single : quote == '"' ? Place::Double : Place::Plain);
        } else if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                pending.push_back(c);
        } else if (quote == '"') {
            if (c == '"') {
                quote = 0;
            } else if (c == '\\' && next != 0 && strchr("\"\\`$\n", next) != nullptr) {
                if (next != '\n')
                    pending.push_back(next);
                i++;
            } else {
                pending.push_back(c);
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            flush();
            if (content)
                words.push_back(word);
            word.clear();
            content = false;
        } else if (c == '\'' || c == '"') {
            quote = c;
            content = true;
        } else if (c == '\\' && next == '%') {
            i++;
            expand(&i, Place::Escaped);
        } else if (c == '\\' && next != 0) {
            // A backslash takes the next character as it is; before a line break, neither stays.
            if (next != '\n') {
                pending.push_back(next);
                content = true;
            }
            i++;
        } else if (c == '#' && !content) {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                i++;
        } else {
            pending.push_back(c);
            content = true;
        }
    }
    if (quote != 0)
        values->refuse("a quote in its command is never closed");
    flush();
    if (content)
        words.push_back(word);
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// A value that is one word whatever it holds (a path), its codes replaced.
std::string one_word(const std::string& text, Values* values)
{
    std::string word, pending;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            pending.push_back(text[i]);
            continue;
        }
        Expansion e = values->expand(text, i, Place::Plain);
        i += e.length - 1;
        if (e.literal) {
            pending += e.text;
        } else {
            word += literal(pending, false) + e.text;
            pending.clear();
        }
    }
    return word + literal(pending, false);
}

// A Nautilus script, started in the selection's folder with the selected names, as Nautilus
// starts it, and with the paths in its environment, one a line.
std::string script_command(const UserAction& action)
{
    return std::string("cd ") + kFolder + " && paths=$(for each in " + kPaths +
           "; do printf '%s\\n' \"$each\"; done; echo .) && "
           "NAUTILUS_SCRIPT_SELECTED_FILE_PATHS=${paths%.} " +
           literal(action.command, true) + " " + kNames;
}

} // namespace

bool kestrune_command(const UserAction& action, std::string* command, std::string* why)
{
    *why = action.refusal;
    for (const char* placeholder : {kPaths, kNames, kFolder, kFolderName}) {
        if (why->empty() && action.command.find(placeholder) != std::string::npos)
            *why =
                std::string("its command holds ") + placeholder + ", which Kestrune would replace";
    }
    if (!why->empty())
        return false;
    if (action.dialect == Dialect::Script) {
        *command = script_command(action);
        return true;
    }
    Rules rules = rules_of(action.dialect);
    std::vector<Role> roles = roles_in(rules, action.command);
    bool each = each_entry(rules, roles);
    Values values(rules, each);
    bool compound = false;
    std::string body = rules.shellText ? shell_text(action.command, &values, &compound)
                                       : words_text(action.command, &values);
    bool codeForEntries = false;
    for (Role role : roles)
        codeForEntries = codeForEntries || role != Role::Neither;
    // Without any code the file manager adds the entry at the end, once for each.
    if (rules.appendsEntry && !codeForEntries)
        body += " \"$each\"";
    std::string folder;
    if (action.dialect == Dialect::Actions) {
        // Its working folder, by default the selection's (%d).
        folder = one_word(action.folder.empty() ? "%d" : action.folder, &values);
    } else if (rules.startsInside) {
        folder = kFolder;
    }
    if (!values.refusal().empty()) {
        *why = values.refusal();
        return false;
    }
    if (body.empty()) {
        *why = "it has no command";
        return false;
    }
    if ((!folder.empty() || each) && compound)
        body = "( " + body + " )";
    if (each)
        body = "for each in \"$@\"; do " + body + "; done";
    if (!folder.empty())
        body = "cd " + folder + " && " + body;
    // The entries as the arguments; with nothing selected (a folder's background) the shown
    // folder, which the file managers take for the selection there.
    if (each || values.usesArguments())
        body =
            std::string("set -- ") + kPaths + "; [ $# -gt 0 ] || set -- " + kFolder + "; " + body;
    *command = body;
    return true;
}

} // namespace addon_menus

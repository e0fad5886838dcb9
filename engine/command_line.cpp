#include "command_line.h"

#include <Shell.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "long_text.h"

namespace {

// The text during the replacement passes: pieces of the command itself, between which the
// values inserted so far sit. Inserted values are never searched again, so each pass only
// looks at the command's own pieces, and the long values are copied once, at the end.
//
// A value is a text, or one of a selection's lists, which is written straight into the line
// from the selection's quoted entries (selection_lists) with no string of its own.
struct inserted {
    std::string_view text;
    const selection_lists* lists = nullptr;
    bool names = false; // of the lists: the names, else the paths

    size_t size() const
    {
        return lists == nullptr ? text.size() : names ? lists->names_size() : lists->paths_size();
    }
    bool empty() const { return size() == 0; }
    // Writes the value at to, which has room for it and selection_lists::kSlack bytes more.
    char* write(char* to) const
    {
        if (lists != nullptr)
            return names ? lists->write_names(to) : lists->write_paths(to);
        memcpy(to, text.data(), text.size());
        return to + text.size();
    }
};

struct piece {
    std::string text;      // a piece of the command, or
    const inserted* value; // an inserted value (null for a piece of the command)
};

// Replaces placeholder by value in every piece of the command, scanning each from its start
// and going on after each replacement, as str_replace does on the whole text.
void replace_in_pieces(std::vector<piece>* pieces, std::string_view placeholder,
                       const inserted* value)
{
    std::vector<piece> out;
    out.reserve(pieces->size() + 4);
    auto add_text = [&](std::string_view text) {
        // Pieces of the command that meet (around an empty value) become one, as they would
        // in the whole text.
        if (!out.empty() && out.back().value == nullptr)
            out.back().text.append(text);
        else
            out.push_back({std::string(text), nullptr});
    };
    for (piece& p : *pieces) {
        if (p.value != nullptr) {
            out.push_back(std::move(p));
            continue;
        }
        std::string_view text = p.text;
        size_t from = 0;
        size_t found;
        while ((found = text.find(placeholder, from)) != std::string_view::npos) {
            add_text(text.substr(from, found - from));
            if (!value->empty())
                out.push_back({std::string(), value});
            from = found + placeholder.size();
        }
        add_text(text.substr(from));
    }
    *pieces = std::move(out);
}

} // namespace

void str_replace(BString* text, const char* placeholder, const char* value)
{
    if (placeholder == nullptr || *placeholder == '\0')
        return;
    std::string_view source = text_of(*text);
    std::string_view pattern(placeholder);
    size_t found = source.find(pattern);
    if (found == std::string_view::npos)
        return;
    std::string_view insert = value != nullptr ? value : "";
    size_t count = 0;
    for (size_t at = found; at != std::string_view::npos;
         at = source.find(pattern, at + pattern.size()))
        count++;
    size_t length = source.size() - count * pattern.size() + count * insert.size();
    BString result;
    char* out = lock_room(&result, length);
    size_t from = 0;
    while (found != std::string_view::npos) {
        memcpy(out, source.data() + from, found - from);
        out += found - from;
        memcpy(out, insert.data(), insert.size());
        out += insert.size();
        from = found + pattern.size();
        found = source.find(pattern, from);
    }
    memcpy(out, source.data() + from, source.size() - from);
    result.UnlockBuffer(static_cast<int32>(length));
    *text = std::move(result);
}

namespace {

// The four passes, in their order, each as str_replace would do it on the whole text, and the
// line written once, piece after piece.
void insert_values(BString* command, const inserted (&values)[4])
{
    const std::string_view placeholders[] = {"$$$filenamelist$$$", "$$$filepathlist$$$",
                                             "$$$foldername$$$", "$$$folderpath$$$"};
    // Every placeholder begins so: a command without it is left as it is, with no copy.
    if (text_of(*command).find("$$$") == std::string_view::npos)
        return;
    std::vector<piece> pieces;
    {
        // The text lives on in the pieces: the command's own copy goes at once (moved out, as
        // an assignment would keep its buffer), so a long command is held twice at most.
        BString text = std::move(*command);
        pieces.push_back({std::string(text_of(text)), nullptr});
    }
    for (size_t pass = 0; pass < 4; pass++)
        replace_in_pieces(&pieces, placeholders[pass], &values[pass]);
    size_t length = 0;
    for (const piece& p : pieces)
        length += p.value != nullptr ? p.value->size() : p.text.size();
    // Written in place: the line is the longest text of all, and is not filled in first; the
    // lists are written into it from their entries, each once.
    BString line;
    char* out = lock_room(&line, length + selection_lists::kSlack);
    for (const piece& p : pieces) {
        if (p.value != nullptr) {
            out = p.value->write(out);
        } else {
            memcpy(out, p.text.data(), p.text.size());
            out += p.text.size();
        }
    }
    line.UnlockBuffer(static_cast<int32>(length));
    *command = std::move(line);
}

} // namespace

void insert_variables(BString* command, const BString& file_name_list,
                      const BString& file_path_list, const BString& folder_name,
                      const BString& folder_path)
{
    const inserted values[] = {{text_of(file_name_list)},
                               {text_of(file_path_list)},
                               {text_of(folder_name)},
                               {text_of(folder_path)}};
    insert_values(command, values);
}

void insert_variables(BString* command, const selection_vars& vars)
{
    const inserted values[] = {{{}, &vars.entries, true},
                               {{}, &vars.entries, false},
                               {text_of(vars.folder_name)},
                               {text_of(vars.folder_path)}};
    insert_values(command, values);
}

void hand_to_shell(const BString& line)
{
    // What this process has written so far comes before what the command writes.
    fflush(stdout);
    run_shell_line(line.String());
}

void expand_and_run(BString command, const selection_vars& vars)
{
    insert_variables(&command, vars);
    hand_to_shell(command);
}

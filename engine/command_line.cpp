#include "command_line.h"

#include <Beep.h>
#include <Path.h>
#include <Shell.h>

#include <cstdio>
#include <cstring>
#include <emmintrin.h>
#include <string>
#include <string_view>
#include <vector>

#include "status_diagnostics.h"

namespace {

bool needs_escape(char c) { return c == '"' || c == '$' || c == '`' || c == '\\'; }

// Whether any byte of the item needs a backslash. Sixteen bytes are looked at together: names
// are long runs of plain bytes.
bool has_specials(std::string_view item)
{
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i dollar = _mm_set1_epi8('$');
    const __m128i grave = _mm_set1_epi8('`');
    const __m128i backslash = _mm_set1_epi8('\\');
    auto any = [&](const char* at) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, dollar)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, grave), _mm_cmpeq_epi8(bytes, backslash)));
        return _mm_movemask_epi8(special) != 0;
    };
    size_t size = item.size();
    if (size < 16) {
        for (char c : item) {
            if (needs_escape(c))
                return true;
        }
        return false;
    }
    for (size_t i = 0; i + 16 <= size; i += 16) {
        if (any(item.data() + i))
            return true;
    }
    // The last block overlaps the one before, so no byte past the end is read.
    return size % 16 != 0 && any(item.data() + size - 16);
}

// Appends item to out as one quoted word.
void append_quoted(std::string* out, std::string_view item)
{
    out->push_back('"');
    if (!has_specials(item)) {
        out->append(item);
    } else {
        size_t start = out->size();
        out->resize(start + 2 * item.size());
        char* to = out->data() + start;
        for (char c : item) {
            if (needs_escape(c))
                *to++ = '\\';
            *to++ = c;
        }
        out->resize(static_cast<size_t>(to - out->data()));
    }
    out->push_back('"');
}

// The text during the replacement passes: pieces of the command itself, between which the
// values inserted so far sit. Inserted values are never searched again, so each pass only
// looks at the command's own pieces, and the long values are copied once, at the end.
struct piece {
    std::string text;              // a piece of the command, or
    const std::string_view* value; // an inserted value (null for a piece of the command)
};

// Replaces placeholder by value in every piece of the command, scanning each from its start
// and going on after each replacement, as str_replace does on the whole text.
void replace_in_pieces(std::vector<piece>* pieces, std::string_view placeholder,
                       const std::string_view* value)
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

void selection_lists::reserve(size_t entries)
{
    fNames.reserve(entries * 32);
    fPaths.reserve(entries * 96);
}

void selection_lists::add(std::string_view name, std::string_view path)
{
    if (!fNames.empty()) {
        fNames += ' ';
        fPaths += ' ';
    }
    append_quoted(&fNames, name);
    append_quoted(&fPaths, path);
}

void selection_lists::finish(selection_vars* vars)
{
    vars->file_name_list.Adopt(std::move(fNames));
    vars->file_path_list.Adopt(std::move(fPaths));
    fNames.clear();
    fPaths.clear();
}

void makeFolderSafe(BString* item)
{
    std::string quoted;
    quoted.reserve(static_cast<size_t>(item->Length()) + 2);
    append_quoted(&quoted, item->View());
    item->Adopt(std::move(quoted));
}

void str_replace(BString* text, const char* placeholder, const char* value)
{
    if (placeholder == nullptr || *placeholder == '\0')
        return;
    std::string_view source = text->View();
    std::string_view pattern(placeholder);
    size_t found = source.find(pattern);
    if (found == std::string_view::npos)
        return;
    std::string_view insert = value != nullptr ? std::string_view(value) : std::string_view();
    std::string result;
    result.reserve(source.size() + insert.size());
    size_t from = 0;
    while (found != std::string_view::npos) {
        result.append(source.substr(from, found - from));
        result.append(insert);
        from = found + pattern.size();
        found = source.find(pattern, from);
    }
    result.append(source.substr(from));
    text->Adopt(std::move(result));
}

namespace {

bool fail(const char* label, status_t status)
{
    error_check(label, status);
    beep();
    return false;
}

} // namespace

bool get_selection(entry_ref dir_ref, BMessage* message, selection_vars* vars)
{
    status_t status;
    BEntry entry_of_folder;
    if ((status = entry_of_folder.SetTo(&dir_ref, false)) != B_OK)
        return fail("entry_of_folder.SetTo(&dir_ref)", status);
    BPath path_of_folder;
    if ((status = path_of_folder.SetTo(&entry_of_folder)) != B_OK)
        return fail("path_of_folder.SetTo(&entry_of_folder)", status);

    selection_lists lists;
    type_code type;
    int32 count = 0;
    if (message != nullptr && message->GetInfo("refs", &type, &count) == B_OK)
        lists.reserve(static_cast<size_t>(count));
    entry_ref ref;
    while (message != nullptr && message->FindRef("refs", &ref) == B_OK) {
        BEntry filepath_entry;
        if ((status = filepath_entry.SetTo(&ref, false)) != B_OK)
            return fail("filepath_entry.SetTo(&dir_ref)", status);
        BPath filepath_path;
        if ((status = filepath_path.SetTo(&filepath_entry)) != B_OK)
            return fail("filepath_path.SetTo(&filepath_entry)", status);
        lists.add(ref.name, filepath_path.Path());
        message->RemoveData("refs", 0);
    }
    lists.finish(vars);

    vars->folder_name = path_of_folder.Leaf();
    vars->folder_path = path_of_folder.Path();
    makeFolderSafe(&vars->folder_name);
    makeFolderSafe(&vars->folder_path);
    return true;
}

void insert_variables(BString* command, const BString& file_name_list,
                      const BString& file_path_list, const BString& folder_name,
                      const BString& folder_path)
{
    // The four passes, in their order, each as str_replace would do it on the whole text.
    const std::string_view values[] = {file_name_list.View(), file_path_list.View(),
                                       folder_name.View(), folder_path.View()};
    const std::string_view placeholders[] = {"$$$filenamelist$$$", "$$$filepathlist$$$",
                                             "$$$foldername$$$", "$$$folderpath$$$"};
    std::vector<piece> pieces;
    pieces.push_back({std::string(command->View()), nullptr});
    for (size_t pass = 0; pass < 4; pass++)
        replace_in_pieces(&pieces, placeholders[pass], &values[pass]);
    if (pieces.size() == 1 && pieces[0].value == nullptr) {
        command->Adopt(std::move(pieces[0].text));
        return;
    }
    size_t length = 0;
    for (const piece& p : pieces)
        length += p.value != nullptr ? p.value->size() : p.text.size();
    std::string line;
    line.reserve(length);
    for (const piece& p : pieces)
        line.append(p.value != nullptr ? *p.value : std::string_view(p.text));
    command->Adopt(std::move(line));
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

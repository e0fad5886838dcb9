/*
 * Reads key files line by line into groups of keys and values, and splits list values into items.
 * parse() opens a group at each bracketed line and puts every later key into the last one opened,
 * resolving escapes on the way. Callers then look groups and keys up by name and hand a value to
 * list() where it holds several items. Names are compared exactly, and repeated groups or keys are
 * all kept in file order.
 */
#include "KeyFile.h"

namespace keyfile {

namespace {

std::string trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

} // namespace

// With a repeated key the first value is found. The pointer goes into entries, so it holds only
// until they change.
const std::string* Group::find(const std::string& key) const
{
    for (const auto& [name, value] : entries) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

// On a failure groups keeps what was read before the faulty line.
bool parse(const std::string& text, std::vector<Group>* groups, std::string* error)
{
    groups->clear();
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Blank lines and comments count too, so the number in a message is the line in the file.
        number++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string bare = trimmed(line);
        if (bare.empty() || bare[0] == '#')
            continue;
        if (bare[0] == '[') {
            // A lone [ fails here as well, so the substr below has at least two characters to work
            // on.
            if (bare.back() != ']') {
                *error = "line " + std::to_string(number) + ": a group without its ]";
                return false;
            }
            groups->push_back({bare.substr(1, bare.size() - 2), {}});
            continue;
        }
        // Only the first = divides: "Exec=a=b" gives the key Exec and the value "a=b".
        size_t equals = line.find('=');
        if (equals == std::string::npos || trimmed(line.substr(0, equals)).empty()) {
            *error = "line " + std::to_string(number) + ": neither a group nor KEY=VALUE";
            return false;
        }
        if (groups->empty()) {
            *error = "line " + std::to_string(number) + ": a key before the first group";
            return false;
        }
        // Blanks around the = are no part of the key or the value (a value may end in blanks).
        size_t start = line.find_first_not_of(" \t", equals + 1);
        std::string value = start == std::string::npos ? "" : line.substr(start);
        // Unescaping comes after the leading blanks are dropped, so a value can still start with a
        // blank written as \s.
        groups->back().entries.emplace_back(trimmed(line.substr(0, equals)), unescape(value));
    }
    return true;
}

const Group* find_group(const std::vector<Group>& groups, const std::string& name)
{
    for (const Group& group : groups) {
        if (group.name == name)
            return &group;
    }
    return nullptr;
}

std::string unescape(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); i++) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out.push_back(raw[i]);
            continue;
        }
        switch (raw[++i]) {
        case 's':
            out.push_back(' ');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case '\\':
            out.push_back('\\');
            break;
        default:
            out.push_back('\\');
            out.push_back(raw[i]);
        }
    }
    return out;
}

// For example, "a\;b;;c" gives "a;b" and "c". The last item needs no ; after it.
std::vector<std::string> list(const std::string& value)
{
    std::vector<std::string> items;
    std::string item;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item.push_back(';');
            i++;
        } else if (value[i] == ';') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item.push_back(value[i]);
        }
    }
    if (!item.empty())
        items.push_back(item);
    return items;
}

} // namespace keyfile

/*
 * Turns the text of a script into a list of Action records, or into one message saying what is
 * wrong. parse_script cuts the text into lines and hands each to parse_line, which wraps
 * read_line; that has tokenize split the line into typed tokens and then checks them against the
 * shape its verb has in kVerbs. The first fault ends the parse, and its message travels up in an
 * error string that stays empty on success. No state is kept between lines.
 */
#include "Script.h"

#include <cmath>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace kit::script {

namespace {

// One piece of a line. index counts only for Index and code only for Code; both are 0 otherwise. A
// String holds its text with the escapes resolved, while Index and Code keep their source spelling
// in text.
struct Token {
    enum Kind { Word, String, Index, Code } kind;
    std::string text;
    int32 index = 0;
    uint32 code = 0;
};

// Answers 0 to 15, or -1 for what is no hex digit. tolower must not be given a negative char,
// hence the cast to unsigned char.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Walks the line once, with i at the next unread byte. A blank is not needed after a closing
// quote: "a""b" gives two String tokens. On false, *error is set and *tokens may hold the pieces
// read before the fault.
bool tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error)
{
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (isspace(static_cast<unsigned char>(c))) {
            i++;
            continue;
        }
        // Only a # in first place opens a comment, so a line beginning with #2 is one too; after a
        // token, # begins an index.
        if (c == '#' && tokens->empty())
            return true; // a comment
        if (c == '"') {
            std::string text;
            i++;
            while (true) {
                if (i >= line.size()) {
                    *error = "unterminated string";
                    return false;
                }
                char d = line[i++];
                if (d == '"')
                    break;
                if (d != '\\') {
                    text += d;
                    continue;
                }
                if (i >= line.size()) {
                    *error = "unterminated string";
                    return false;
                }
                char e = line[i++];
                switch (e) {
                case 'n':
                    text += '\n';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case '\\':
                case '"':
                    text += e;
                    break;
                case 'x': {
                    // Both digits are looked at before i moves, and one missing at the end of the
                    // line counts as -1. \x41 gives 4 * 16 + 1 = 65, the letter A.
                    int hi = i < line.size() ? hex_value(line[i]) : -1;
                    int lo = i + 1 < line.size() ? hex_value(line[i + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        *error = "\\x needs two hex digits";
                        return false;
                    }
                    text += static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default:
                    *error = std::string("unknown escape \\") + e;
                    return false;
                }
            }
            tokens->push_back({Token::String, text});
            continue;
        }
        if (c == '\'') {
            size_t end = line.find('\'', i + 1);
            if (end == std::string::npos || end - i - 1 != 4) {
                *error = "a what-code is four characters between single quotes";
                return false;
            }
            uint32 code = 0;
            // The first character ends up in the highest byte: 'quit' gives 0x71756974.
            for (size_t k = i + 1; k < end; k++)
                code = (code << 8) | static_cast<unsigned char>(line[k]);
            tokens->push_back({Token::Code, line.substr(i, end - i + 1), 0, code});
            i = end + 1;
            continue;
        }
        size_t end = i;
        while (end < line.size() && !isspace(static_cast<unsigned char>(line[end])))
            end++;
        std::string word = line.substr(i, end - i);
        if (word[0] == '#') {
            char* rest = nullptr;
            long value = strtol(word.c_str() + 1, &rest, 10);
            // strtol stops at the first character it cannot use, so #2x leaves rest at the x and
            // fails; a lone # is caught by its size.
            if (word.size() == 1 || *rest != '\0' || value < 1) {
                *error = "#N needs a number from 1 up";
                return false;
            }
            tokens->push_back({Token::Index, word, static_cast<int32>(value)});
        } else {
            tokens->push_back({Token::Word, word});
        }
        i = end;
    }
    return true;
}

// shape has one letter for each argument, in the order written, and its length is the number of
// arguments read_line asks for. A new letter needs a case in read_line's switch and a text in
// describe_shape.
struct VerbInfo {
    const char* name;
    Verb verb;
    const char* shape; // T title, B target, S string, C code, N number
};

const VerbInfo kVerbs[] = {
    {"alert", Verb::Alert, "B"},     {"menu", Verb::Menu, "B"},   {"dismiss", Verb::Dismiss, ""},
    {"window", Verb::Window, "T"},   {"gone", Verb::Gone, "T"},   {"type", Verb::Type, "TBS"},
    {"press", Verb::Press, "TB"},    {"enter", Verb::Enter, "T"}, {"choose", Verb::Choose, "TBB"},
    {"close", Verb::Close, "T"},     {"send", Verb::Send, "TC"},  {"move", Verb::Move, "TNN"},
    {"resize", Verb::Resize, "TNN"},
};

const char* describe_shape(char part)
{
    switch (part) {
    case 'T':
        return "a window title in quotes";
    case 'B':
        return "a \"label\" or #N";
    case 'S':
        return "a text in quotes";
    case 'C':
        return "a what-code such as 'quit'";
    default:
        return "a number";
    }
}

} // namespace

namespace {

// A line's action, or nullopt for none; *error tells a syntax error.
std::optional<Action> read_line(const std::string& line, int number, std::string* error)
{
    std::vector<Token> tokens;
    if (!tokenize(line, &tokens, error))
        return std::nullopt;
    // A blank line or a comment: *error stays empty, which is how parse_line tells this nullopt
    // from a fault.
    if (tokens.empty())
        return std::nullopt;
    if (tokens[0].kind != Token::Word) {
        *error = "a line starts with an action word";
        return std::nullopt;
    }
    const VerbInfo* info = nullptr;
    for (const VerbInfo& candidate : kVerbs) {
        if (tokens[0].text == candidate.name)
            info = &candidate;
    }
    if (info == nullptr) {
        *error = "unknown action \"" + tokens[0].text + "\"";
        return std::nullopt;
    }
    std::string shape = info->shape;
    if (tokens.size() - 1 != shape.size()) {
        *error =
            std::string(info->name) + " takes " + std::to_string(shape.size()) + " argument(s)";
        return std::nullopt;
    }
    Action action;
    action.verb = info->verb;
    action.line = number;
    action.source = line;
    // The second B and the second N go to other fields than the first: choose fills first with the
    // field and second with the item, and move "Main" 10 20 sets x to 10 and y to 20.
    int targets = 0;
    int numbers = 0;
    for (size_t k = 0; k < shape.size(); k++) {
        const Token& token = tokens[k + 1];
        char part = shape[k];
        bool ok = true;
        switch (part) {
        case 'T':
            ok = token.kind == Token::String;
            action.title = token.text;
            break;
        case 'B': {
            Target& target = targets++ == 0 ? action.first : action.second;
            if (token.kind == Token::String)
                target.label = token.text;
            else if (token.kind == Token::Index)
                target.index = token.index;
            else
                ok = false;
            break;
        }
        case 'S':
            ok = token.kind == Token::String;
            action.text = token.text;
            break;
        case 'C':
            ok = token.kind == Token::Code;
            action.code = token.code;
            break;
        case 'N': {
            char* rest = nullptr;
            float value = strtof(token.text.c_str(), &rest);
            // A quoted "10" is refused, as only a Word counts as a number, and so is 10px, where
            // rest stops at the p.
            ok = token.kind == Token::Word && *rest == '\0';
            // nan and inf are numbers to strtof, but no place or size on a screen: a window
            // given one would lay itself out for ever.
            if (ok && !std::isfinite(value)) {
                *error = std::string(info->name) + ": argument " + std::to_string(k + 1) +
                         " must be a finite number, not " + token.text;
                return std::nullopt;
            }
            (numbers++ == 0 ? action.x : action.y) = value;
            break;
        }
        }
        // The refused token may already have been copied into action, which does no harm because
        // action is dropped here.
        if (!ok) {
            *error = std::string(info->name) + ": argument " + std::to_string(k + 1) + " must be " +
                     describe_shape(part);
            return std::nullopt;
        }
    }
    return action;
}

} // namespace

Result parse_line(const std::string& line, int number, std::optional<Action>* action)
{
    std::string error;
    *action = read_line(line, number, &error);
    return error.empty() ? Result::done() : Result::fail(error, B_BAD_DATA);
}

// Appends to *actions without clearing it; on failure the actions of the lines before the bad one
// stay there. Blank and comment lines are counted, so the number matches the script.
Result parse_script(const std::string& text, std::vector<Action>* actions)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        std::optional<Action> action;
        if (Result parsed = parse_line(line, number, &action); parsed.is_fail())
            return Result::fail("line " + std::to_string(number) + ": " + parsed.reason(),
                                B_BAD_DATA);
        if (action)
            actions->push_back(*action);
    }
    return Result::done();
}

} // namespace kit::script

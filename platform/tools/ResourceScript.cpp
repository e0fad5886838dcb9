/*
 * Compiles the text of a resource description into a list of typed, numbered and named byte
 * strings, by recursive descent with one token of lookahead. Next() cuts the text into tokens and
 * keeps the current one in fToken; the grammar methods look at it and, when they succeed, leave
 * fToken on the first token they did not use. A step that fails records its message through Fail()
 * and returns false, which its caller passes on, so the first error ends the parse. Items append
 * to their resource's data in the order they are written.
 */
#include "ResourceScript.h"

#include <cstdint>
#include <map>
#include <optional>

#include <Message.h>

#include "TypeCode.h"

namespace kit {

namespace {

// The message in ParseHeader() spells this limit out as 255, so the two must change together.
constexpr size_t kMaxNameLength = 255; // an attribute name, without its NUL
// Bounds one zeros item or one text field to 16777216 bytes, so that a few characters cannot ask
// for gigabytes. It does not bound the whole resource.
constexpr int64 kMaxZeros = 16 << 20;
constexpr int64 kMaxIconSide = 256;

// The text of a String has its escapes already decoded, so it can hold any byte, NUL included.
// line is the line on which the token starts.
struct Token {
    enum Kind { End, Word, Number, String, Code, Open, Close } kind = End;
    std::string text; // a word, or the bytes of a string or type code
    int64 number = 0;
    int line = 1;
};

class Parser {
public:
    Parser(const std::string& text, const std::string& fileName) : fText(text), fFile(fileName) {}

    bool Parse(std::vector<Resource>* resources, std::string* error)
    {
        // Next() loads the first token, which ParseFile() expects to find in fToken.
        bool ok = Next() && ParseFile(resources);
        if (!ok)
            *error = fError;
        return ok;
    }

private:
    // Keeps the first message only. A line of 0 stands for the current token's line; a caller that
    // has already read past the culprit passes the line it saved. The result is always false, so a
    // method can report and fail in one return statement.
    bool Fail(const std::string& what, int line = 0)
    {
        if (fError.empty())
            fError = fFile + ":" + std::to_string(line != 0 ? line : fToken.line) + ": " + what;
        return false;
    }

    // Tokens

    bool Next()
    {
        SkipBlanks();
        // Starting from an empty token matters because ReadString() appends to text. fLine is read
        // after SkipBlanks(), which may have moved it on.
        fToken = Token();
        fToken.line = fLine;
        // The end of the text is a token of kind End, not a failure; the grammar decides whether
        // it may come here.
        if (fAt >= fText.size())
            return true;
        char c = fText[fAt];
        if (c == '{' || c == '}') {
            fToken.kind = c == '{' ? Token::Open : Token::Close;
            fAt++;
            return true;
        }
        if (c == '"')
            return ReadString();
        if (c == '\'')
            return ReadCode();
        if (c == '-' || IsDigit(c))
            return ReadNumber();
        if (IsWordStart(c)) {
            size_t start = fAt;
            while (fAt < fText.size() && (IsWordStart(fText[fAt]) || IsDigit(fText[fAt])))
                fAt++;
            fToken.kind = Token::Word;
            fToken.text = fText.substr(start, fAt - start);
            return true;
        }
        return Fail(std::string("unexpected character '") + c + "'");
    }

    void SkipBlanks()
    {
        while (fAt < fText.size()) {
            char c = fText[fAt];
            if (c == '\n') {
                fLine++;
                fAt++;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                fAt++;
            } else if (c == '#') {
                // Stops before the line break, so that the next round counts it in fLine. A #
                // inside quotes starts no comment, since blanks are skipped only between tokens.
                while (fAt < fText.size() && fText[fAt] != '\n')
                    fAt++;
            } else {
                break;
            }
        }
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsHexDigit(char c)
    {
        return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    // The caller has checked the digit with IsHexDigit(). Setting bit 0x20 makes a capital small:
    // 'F' (0x46) becomes 'f' (0x66), which gives 5 + 10 = 15.
    static int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
    static bool IsWordStart(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }

    bool ReadString()
    {
        fToken.kind = Token::String;
        fAt++;
        while (true) {
            // A string must close on its own line; a longer one is written as adjacent strings,
            // which TakeStrings() joins.
            if (fAt >= fText.size() || fText[fAt] == '\n')
                return Fail("unterminated string");
            char c = fText[fAt++];
            if (c == '"')
                return true;
            if (c != '\\') {
                fToken.text += c;
                continue;
            }
            if (fAt >= fText.size())
                return Fail("unterminated string");
            char escape = fText[fAt++];
            switch (escape) {
            case 'n':
                fToken.text += '\n';
                break;
            case 't':
                fToken.text += '\t';
                break;
            case '0':
                fToken.text += '\0';
                break;
            case '\\':
            case '"':
            case '\'':
                fToken.text += escape;
                break;
            case 'x':
                // Takes exactly two digits: \x4f1 gives the byte 4 * 16 + 15 = 79 and then the
                // character 1.
                if (fAt + 1 >= fText.size() || !IsHexDigit(fText[fAt]) ||
                    !IsHexDigit(fText[fAt + 1]))
                    return Fail("\\x needs two hexadecimal digits");
                fToken.text += char(HexValue(fText[fAt]) * 16 + HexValue(fText[fAt + 1]));
                fAt += 2;
                break;
            default:
                return Fail(std::string("unknown escape \\") + escape);
            }
        }
    }

    bool ReadCode()
    {
        size_t end = fText.find('\'', fAt + 1);
        // With the opening quote at 10 and the next quote at 15, 15 - 10 - 1 = 4 bytes lie between
        // them. Escapes are not decoded here, so a code cannot contain a single quote.
        if (end == std::string::npos || end - fAt - 1 != 4)
            return Fail("a type code is four characters between single quotes");
        fToken.kind = Token::Code;
        fToken.text = fText.substr(fAt + 1, 4);
        fAt = end + 1;
        return true;
    }

    bool ReadNumber()
    {
        size_t start = fAt;
        bool negative = fText[fAt] == '-';
        if (negative)
            fAt++;
        int base = 10;
        if (fAt + 1 < fText.size() && fText[fAt] == '0' && (fText[fAt + 1] | 0x20) == 'x') {
            base = 16;
            fAt += 2;
        }
        size_t digits = fAt;
        uint64 value = 0;
        while (fAt < fText.size() && (base == 16 ? IsHexDigit(fText[fAt]) : IsDigit(fText[fAt]))) {
            value = value * base + HexValue(fText[fAt]);
            // Tested after each digit, so value is at most UINT32_MAX before the next
            // multiplication and the uint64 cannot overflow. The limit applies to the magnitude;
            // TakeNumber() checks the signed value against the narrower range of its place.
            if (value > UINT32_MAX)
                return Fail("number out of range");
            fAt++;
        }
        // Refuses a sign or 0x without digits, and digits that run into a letter: 12ab would
        // otherwise pass as the number 12 followed by the word ab.
        if (fAt == digits ||
            (fAt < fText.size() && (IsWordStart(fText[fAt]) || IsDigit(fText[fAt]))))
            return Fail("malformed number '" + fText.substr(start, fAt - start + 1) + "'");
        fToken.kind = Token::Number;
        fToken.number = negative ? -int64(value) : int64(value);
        return true;
    }

    // Grammar

    bool Is(Token::Kind kind) const { return fToken.kind == kind; }
    bool IsWord(const char* word) const { return Is(Token::Word) && fToken.text == word; }

    bool Expect(Token::Kind kind, const char* what)
    {
        if (!Is(kind))
            return Fail(std::string("expected ") + what);
        return Next();
    }

    bool TakeNumber(int64 low, int64 high, const char* what, int64* value)
    {
        if (!Is(Token::Number))
            return Fail(std::string("expected ") + what);
        // Both bounds are themselves allowed.
        if (fToken.number < low || fToken.number > high)
            return Fail(std::string(what) + " out of range");
        *value = fToken.number;
        // The value is copied out first because Next() overwrites fToken.
        return Next();
    }

    // One or more adjacent strings, joined.
    bool TakeStrings(std::string* text)
    {
        if (!Is(Token::String))
            return Fail("expected a string");
        text->clear();
        while (Is(Token::String)) {
            *text += fToken.text;
            if (!Next())
                return false;
        }
        return true;
    }

    bool ParseFile(std::vector<Resource>* resources)
    {
        resources->clear();
        std::map<std::pair<type_code, int32>, int> seen;
        while (!Is(Token::End)) {
            if (!IsWord("resource"))
                return Fail("expected 'resource'");
            // Saved now, because a duplicate is noticed only after the body, when fToken has moved
            // on to what follows it.
            int line = fToken.line;
            Resource resource;
            if (!Next() || !ParseHeader(&resource) || !ParseBody(&resource.data))
                return false;
            // The key holds the numeric type, so 'ICON' and 0x49434f4e with the same id collide.
            // emplace() keeps the existing entry, and where->second is then the line of the
            // earlier definition.
            auto [where, fresh] = seen.emplace(std::pair(resource.type, resource.id), line);
            if (!fresh) {
                return Fail("resource of this type and id already defined on line " +
                                std::to_string(where->second),
                            line);
            }
            resources->push_back(std::move(resource));
        }
        return true;
    }

    bool ParseHeader(Resource* resource)
    {
        if (Is(Token::Code)) {
            // ReadCode() has made sure of the four characters that this call indexes.
            resource->type = type_code_from_chars(fToken.text);
            if (!Next())
                return false;
        } else {
            int64 type;
            if (!TakeNumber(0, UINT32_MAX, "a type code", &type))
                return false;
            resource->type = type_code(type);
        }
        int64 id;
        if (!TakeNumber(INT32_MIN, INT32_MAX, "an id", &id))
            return false;
        resource->id = int32(id);
        // The name may be joined from strings on several lines; its errors point to the first.
        int line = fToken.line;
        if (!TakeStrings(&resource->name))
            return false;
        if (resource->name.size() > kMaxNameLength)
            return Fail("name longer than 255 bytes", line);
        if (resource->name.find('\0') != std::string::npos)
            return Fail("a name holds no NUL", line);
        return true;
    }

    bool ParseBody(std::vector<uint8>* data)
    {
        if (!Expect(Token::Open, "'{'"))
            return false;
        // An empty body is allowed and gives a resource of no bytes. End is tested separately so
        // that an unclosed body is reported as such and not as a bad item.
        while (!Is(Token::Close)) {
            if (Is(Token::End))
                return Fail("missing '}'");
            if (!ParseItem(data))
                return false;
        }
        return Next();
    }

    static void Append(std::vector<uint8>* data, const std::string& bytes)
    {
        data->insert(data->end(), bytes.begin(), bytes.end());
    }

    // Writes the lowest byte first and drops the bits above size bytes. The int32 -2 arrives as
    // 0xfffffffffffffffe and becomes fe ff ff ff.
    static void AppendLittleEndian(std::vector<uint8>* data, uint64 value, int size)
    {
        for (int i = 0; i < size; i++)
            data->push_back(uint8(value >> (8 * i)));
    }

    bool ParseItem(std::vector<uint8>* data)
    {
        if (!Is(Token::Word))
            return Fail("expected an item (cstring, text, bytes, uint8, int32, uint32, zeros, "
                        "message or icon)");
        // The word and its line are kept before Next() replaces them; each item's parser starts at
        // the token after the word.
        std::string item = fToken.text;
        int line = fToken.line;
        if (!Next())
            return false;
        if (item == "cstring" || item == "bytes")
            return ParseBytes(item == "cstring", line, data);
        if (item == "text")
            return ParseText(line, data);
        if (item == "uint8" || item == "int32" || item == "uint32")
            return ParseNumbers(item, data);
        if (item == "zeros") {
            int64 count;
            if (!TakeNumber(0, kMaxZeros, "a count", &count))
                return false;
            data->resize(data->size() + size_t(count), 0);
            return true;
        }
        if (item == "message")
            return AppendEmptyMessage(line, data);
        if (item == "icon")
            return ParseIcon(data);
        return Fail("unknown item '" + item + "'", line);
    }

    // cstring: the strings and a NUL; bytes: the strings alone.
    bool ParseBytes(bool cstring, int line, std::vector<uint8>* data)
    {
        std::string text;
        if (!TakeStrings(&text))
            return false;
        if (cstring && text.find('\0') != std::string::npos)
            return Fail("a cstring holds no NUL before its end", line);
        Append(data, text);
        if (cstring)
            data->push_back(0);
        return true;
    }

    // A field of a fixed size: the text, then NULs up to the size.
    bool ParseText(int line, std::vector<uint8>* data)
    {
        int64 width;
        std::string text;
        if (!TakeNumber(1, kMaxZeros, "a field size", &width) || !TakeStrings(&text))
            return false;
        if (text.find('\0') != std::string::npos)
            return Fail("a text holds no NUL", line);
        // The field size includes at least one NUL: in a field of 4, "abc" fits and "abcd" does
        // not, and a field of 1 takes only the empty text.
        if (int64(text.size()) >= width) {
            return Fail("text of " + std::to_string(text.size()) +
                            " bytes does not fit a field of " + std::to_string(width) +
                            " with its NUL",
                        line);
        }
        Append(data, text);
        // The text is already in data, so only the rest is added: "abc" in a field of 8 gets 8 - 3
        // = 5 NULs.
        data->resize(data->size() + size_t(width) - text.size(), 0);
        return true;
    }

    // One or more numbers of the item's type, little-endian.
    bool ParseNumbers(const std::string& item, std::vector<uint8>* data)
    {
        int64 low = item == "int32" ? INT32_MIN : 0;
        int64 high = item == "uint8" ? 255 : item == "int32" ? INT32_MAX : UINT32_MAX;
        int size = item == "uint8" ? 1 : 4;
        // The loop below would otherwise accept an item without numbers and add nothing.
        if (!Is(Token::Number))
            return Fail("expected a number after " + item);
        while (Is(Token::Number)) {
            int64 value;
            if (!TakeNumber(low, high, "value", &value))
                return false;
            AppendLittleEndian(data, uint64(value), size);
        }
        return true;
    }

    // The flattened form of an empty message.
    bool AppendEmptyMessage(int line, std::vector<uint8>* data)
    {
        // BMessage produces the bytes itself, so this parser needs no knowledge of their layout.
        BMessage empty;
        ssize_t size = empty.FlattenedSize();
        if (size < 0)
            return Fail("cannot flatten a message", line);
        std::vector<char> flat(static_cast<size_t>(size));
        if (empty.Flatten(flat.data(), size) != B_OK)
            return Fail("cannot flatten a message", line);
        data->insert(data->end(), flat.begin(), flat.end());
        return true;
    }

    // Reads a width, a height and, in braces, keys and rows in any order, then adds one byte per
    // pixel, row after row. With key "." 255 and key "#" 0, the 2 by 2 rows "#." and ".#" become 0
    // 255 255 0.
    bool ParseIcon(std::vector<uint8>* data)
    {
        int64 width, height;
        if (!TakeNumber(1, kMaxIconSide, "a width", &width) ||
            !TakeNumber(1, kMaxIconSide, "a height", &height) || !Expect(Token::Open, "'{'"))
            return false;
        std::map<char, uint8> keys;
        std::vector<std::pair<std::string, int>> rows;
        while (!Is(Token::Close)) {
            if (IsWord("key")) {
                if (!Next())
                    return false;
                int line = fToken.line;
                // One character means one byte after escapes, the same unit in which rows are
                // measured, so a multi-byte UTF-8 character is refused.
                if (!Is(Token::String) || fToken.text.size() != 1)
                    return Fail("a key is one character in quotes");
                char character = fToken.text[0];
                int64 index;
                if (!Next() || !TakeNumber(0, 255, "a colour index", &index))
                    return false;
                if (!keys.emplace(character, uint8(index)).second)
                    return Fail(std::string("key '") + character + "' given twice", line);
            } else if (Is(Token::String)) {
                // Each string is a row of its own, so adjacent ones are not joined as
                // TakeStrings() would. The line goes with it for the checks made after the closing
                // brace.
                rows.emplace_back(fToken.text, fToken.line);
                if (!Next())
                    return false;
            } else {
                return Fail("expected a key or a row of the picture");
            }
        }
        // A wrong number of rows belongs to no single row, so it is reported at the closing brace.
        int closeLine = fToken.line;
        if (!Next())
            return false;
        if (int64(rows.size()) != height) {
            return Fail("icon has " + std::to_string(rows.size()) + " rows, expected " +
                            std::to_string(height),
                        closeLine);
        }
        // Pixels are looked up only now, with all keys known, so a key may follow the rows that
        // use it.
        for (const auto& [row, line] : rows) {
            if (int64(row.size()) != width) {
                return Fail("row of " + std::to_string(row.size()) + " pixels, expected " +
                                std::to_string(width),
                            line);
            }
            for (char pixel : row) {
                auto key = keys.find(pixel);
                if (key == keys.end())
                    return Fail(std::string("no key for '") + pixel + "'", line);
                data->push_back(key->second);
            }
        }
        return true;
    }

    // A reference, not a copy: the text must outlive the parser.
    const std::string& fText;
    std::string fFile;
    // Index of the next unread byte, normally just past fToken; fLine counts the line breaks
    // skipped so far, from 1.
    size_t fAt = 0;
    int fLine = 1;
    Token fToken;
    std::string fError;
};

} // namespace

bool parse_resource_script(const std::string& text, const std::string& fileName,
                           std::vector<Resource>* resources, std::string* error)
{
    // A new parser for each call, so no position or error carries over from an earlier
    // description.
    Parser parser(text, fileName);
    return parser.Parse(resources, error);
}

} // namespace kit

/*
 * Parses a whole XML text into a tree of elements with their text and byte offsets, and writes
 * text back in escaped form. parse() runs a recursive descent parser that first checks every
 * character, then reads the prolog, the root element and what follows it, each method moving one
 * shared offset forward. The first fault ends the parse: its message, with a line number, travels
 * out through the parser's error, and no partial tree is returned. Attributes and document type
 * declarations are checked or skipped but leave nothing in the tree. holds_text() applies the same
 * character rules as the parser to a text on its own.
 */
#include "Markup.h"

#include <cstring>

namespace markup {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Works on single bytes. Every byte from 0x80 up passes, so a character of several bytes is never
// split inside a name; that the bytes form valid UTF-8 was checked before any name is read.
bool is_name_start(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool is_name_char(char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Appends the UTF-8 form of a code point.
void append_utf8(std::string* out, unsigned long cp)
{
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Four bits go into the first byte and six into each of the next two: U+20AC becomes E2 82
        // AC.
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Leaves out NUL and the other control characters below 0x20 except tab, line feed and carriage
// return, as well as the surrogates D800 to DFFF, FFFE and FFFF. Characters written directly and
// those given by number are both held to this.
bool allowed_code_point(unsigned long cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Checks that the whole text is UTF-8 holding only characters XML allows; answers the offset
// of the first fault, or npos.
size_t first_bad_character(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned long cp;
        size_t length;
        if (s[i] < 0x80) {
            cp = s[i];
            length = 1;
        } else if ((s[i] & 0xE0) == 0xC0) {
            cp = s[i] & 0x1F;
            length = 2;
        } else if ((s[i] & 0xF0) == 0xE0) {
            cp = s[i] & 0x0F;
            length = 3;
        } else if ((s[i] & 0xF8) == 0xF0) {
            cp = s[i] & 0x07;
            length = 4;
        } else {
            return i;
        }
        // A character cut off by the end of the text is a fault at its first byte; this also keeps
        // the loop below within the text.
        if (i + length > n)
            return i;
        for (size_t k = 1; k < length; k++) {
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length. It refuses overlong
        // forms: C0 AF decodes to 0x2F, which is below 0x80 and so must not take two bytes.
        static const unsigned long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || !allowed_code_point(cp))
            return i;
        i += length;
    }
    return std::string::npos;
}

// One parser reads one text once. It keeps a reference to the text, which must outlive it. Methods
// that read a construct expect fAt at its first character and leave it just past the last one on
// success; after a failure fAt has no use, since every caller gives up too.
class Parser {
public:
    explicit Parser(const std::string& text) : fText(text) {}

    std::unique_ptr<Element> Document()
    {
        // Checked before anything else, so the later steps can rely on there being no NUL and no
        // broken UTF-8.
        if (size_t bad = first_bad_character(fText); bad != std::string::npos)
            return Fail(bad, "not UTF-8, or a character XML does not allow");
        // The byte order mark is stepped over, not removed, so all offsets still count from the
        // start of the text as given.
        if (fText.compare(0, 3, "\xEF\xBB\xBF") == 0)
            fAt = 3;
        // The blank after the name matters: a target that only begins with xml, such as
        // xml-stylesheet, is an ordinary processing instruction and is left to Misc().
        if (fText.compare(fAt, 5, "<?xml") == 0 && fAt + 5 < fText.size() &&
            is_space(fText[fAt + 5])) {
            if (!SkipPast("?>", "an unfinished XML declaration"))
                return nullptr;
        }
        if (!Misc(true))
            return nullptr;
        if (fAt >= fText.size() || fText[fAt] != '<')
            return Fail(fAt, "no root element");
        std::unique_ptr<Element> root = ElementAt();
        if (!root || !Misc(false))
            return nullptr;
        if (fAt != fText.size())
            return Fail(fAt, "text after the root element");
        return root;
    }

    std::string error;

private:
    std::nullptr_t Fail(size_t at, const std::string& what)
    {
        if (error.empty()) {
            size_t line = 1;
            for (size_t i = 0; i < at && i < fText.size(); i++)
                line += fText[i] == '\n';
            error = "line " + std::to_string(line) + ": " + what;
        }
        return nullptr;
    }

    bool SkipPast(const char* end, const char* unfinished)
    {
        size_t found = fText.find(end, fAt);
        if (found == std::string::npos) {
            Fail(fAt, unfinished);
            return false;
        }
        fAt = found + strlen(end);
        return true;
    }

    bool Comment()
    {
        size_t start = fAt;
        fAt += 4;
        // The first "--" has to be the one that closes the comment. Searching for the full closing
        // mark instead would let a "--" inside the comment through, which XML forbids.
        size_t close = fText.find("--", fAt);
        if (close == std::string::npos || close + 2 >= fText.size() || fText[close + 2] != '>') {
            Fail(start,
                 close == std::string::npos ? "an unfinished comment" : "\"--\" inside a comment");
            return false;
        }
        fAt = close + 3;
        return true;
    }

    bool ProcessingInstruction()
    {
        size_t start = fAt;
        fAt += 2;
        if (fAt >= fText.size() || !is_name_start(fText[fAt])) {
            Fail(start, "a processing instruction without a target");
            return false;
        }
        std::string target = Name();
        // Setting bit 0x20 turns a capital letter into its small one, so the reserved target is
        // refused in any mix of cases.
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
            (target[2] | 0x20) == 'l') {
            Fail(start, "an XML declaration that is not at the start");
            return false;
        }
        return SkipPast("?>", "an unfinished processing instruction");
    }

    // Whitespace, comments and processing instructions between the document's parts; a plain
    // DOCTYPE is allowed before the root.
    bool Misc(bool beforeRoot)
    {
        for (;;) {
            while (fAt < fText.size() && is_space(fText[fAt]))
                fAt++;
            if (fText.compare(fAt, 4, "<!--") == 0) {
                if (!Comment())
                    return false;
            } else if (fText.compare(fAt, 2, "<?") == 0) {
                if (!ProcessingInstruction())
                    return false;
            } else if (beforeRoot && fText.compare(fAt, 9, "<!DOCTYPE") == 0) {
                if (!Doctype())
                    return false;
                // Only one DOCTYPE is allowed. A second one ends this loop and then fails as a '<'
                // that starts no tag.
                beforeRoot = false;
            } else {
                return true;
            }
        }
    }

    // A document type declaration is skipped, its declarations too: quoted strings and
    // comments inside it may hold any of its delimiters.
    bool Doctype()
    {
        size_t start = fAt;
        bool inSubset = false;
        for (fAt += 9; fAt < fText.size(); fAt++) {
            char c = fText[fAt];
            if (c == '"' || c == '\'') {
                size_t close = fText.find(c, fAt + 1);
                if (close == std::string::npos)
                    break;
                // Left on the closing quote, as the loop's own step moves past it. The same goes
                // for the comment below, where close + 2 is its final '>'.
                fAt = close;
            } else if (inSubset && fText.compare(fAt, 4, "<!--") == 0) {
                size_t close = fText.find("-->", fAt + 4);
                if (close == std::string::npos)
                    break;
                fAt = close + 2;
            } else if (c == '[' && !inSubset) {
                inSubset = true;
            } else if (c == ']' && inSubset) {
                // Inside the brackets a '>' only ends an inner declaration; the one that ends the
                // DOCTYPE comes after the ']'.
                inSubset = false;
            } else if (c == '>' && !inSubset) {
                fAt++;
                return true;
            }
        }
        Fail(start, "an unfinished DOCTYPE");
        return false;
    }

    std::string Name()
    {
        size_t start = fAt;
        while (fAt < fText.size() && is_name_char(fText[fAt]))
            fAt++;
        return fText.substr(start, fAt - start);
    }

    // Character data up to the next '<' (or a quote ending an attribute value), with the
    // references resolved into out.
    bool CharacterData(char stop, std::string* out)
    {
        // For element content stop is NUL, which the text cannot hold, so only '<' or the end
        // stops it there. The caller has to look at which of them it was. Resolved references go
        // straight to out and are not read again, so an escaped '<' never starts a tag.
        while (fAt < fText.size() && fText[fAt] != '<' && fText[fAt] != stop) {
            char c = fText[fAt];
            if (c == '&') {
                if (!Reference(out))
                    return false;
                continue;
            }
            if (c == '>' && stop == '\0' && fAt >= 2 && fText.compare(fAt - 2, 3, "]]>") == 0) {
                Fail(fAt, "\"]]>\" in text");
                return false;
            }
            out->push_back(c);
            fAt++;
        }
        return true;
    }

    bool Reference(std::string* out)
    {
        size_t start = fAt;
        size_t semicolon = fText.find(';', fAt);
        // The limit keeps a stray '&' from pairing with a ';' far away. The longest reference
        // accepted, with x and eight digits, has its semicolon 11 places after the '&'.
        if (semicolon == std::string::npos || semicolon - fAt > 12) {
            Fail(start, "an '&' that starts no reference (write &amp;)");
            return false;
        }
        std::string name = fText.substr(fAt + 1, semicolon - fAt - 1);
        fAt = semicolon + 1;
        static const struct {
            const char* name;
            char c;
        } kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& entity : kEntities) {
            if (name == entity.name) {
                out->push_back(entity.c);
                return true;
            }
        }
        if (name.size() > 1 && name[0] == '#') {
            // Only a small x marks hexadecimal. With a capital X the X stays among the digits and
            // the reference is refused.
            bool hex = name[1] == 'x';
            std::string digits = name.substr(hex ? 2 : 1);
            const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
            // Eight hexadecimal digits are at most 0xFFFFFFFF, which fits even a 32-bit unsigned
            // long, so stoul cannot throw for the range; the checks for empty and foreign
            // characters rule out its other exception.
            if (!digits.empty() && digits.size() <= 8 &&
                digits.find_first_not_of(allowed) == std::string::npos) {
                unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
                if (allowed_code_point(cp)) {
                    append_utf8(out, cp);
                    return true;
                }
            }
            Fail(start, "a character reference to no allowed character");
            return false;
        }
        Fail(start, "an unknown entity &" + name + ";");
        return false;
    }

    // Reads from after the tag's name through its closing mark and sets *empty for a tag that
    // closes itself. Names are kept only to find repeats, and values are checked and then dropped.
    bool Attributes(bool* empty)
    {
        std::vector<std::string> seen;
        for (;;) {
            size_t before = fAt;
            while (fAt < fText.size() && is_space(fText[fAt]))
                fAt++;
            if (fAt >= fText.size()) {
                Fail(before, "an unfinished tag");
                return false;
            }
            if (fText[fAt] == '>') {
                fAt++;
                *empty = false;
                return true;
            }
            if (fText.compare(fAt, 2, "/>") == 0) {
                fAt += 2;
                *empty = true;
                return true;
            }
            // No blank was skipped when fAt equals before, so two attributes written without one
            // between them are refused.
            if (fAt == before || !is_name_start(fText[fAt])) {
                Fail(fAt, "a broken attribute");
                return false;
            }
            size_t at = fAt;
            std::string name = Name();
            for (const std::string& other : seen) {
                if (other == name) {
                    Fail(at, "the attribute " + name + " twice");
                    return false;
                }
            }
            seen.push_back(name);
            while (fAt < fText.size() && is_space(fText[fAt]))
                fAt++;
            if (fAt >= fText.size() || fText[fAt] != '=') {
                Fail(at, "an attribute without a value");
                return false;
            }
            fAt++;
            while (fAt < fText.size() && is_space(fText[fAt]))
                fAt++;
            if (fAt >= fText.size() || (fText[fAt] != '"' && fText[fAt] != '\'')) {
                Fail(at, "an attribute value without quotes");
                return false;
            }
            // The other kind of quote is plain text within this value.
            char quote = fText[fAt++];
            std::string value;
            if (!CharacterData(quote, &value))
                return false;
            if (fAt >= fText.size() || fText[fAt] != quote) {
                Fail(at, "a '<' or the end inside an attribute value");
                return false;
            }
            fAt++;
        }
    }

    // Reads one element with all it holds, calling itself for each child. begin and end enclose
    // the whole element, tags included, and contentEnd is where its closing tag starts.
    std::unique_ptr<Element> ElementAt()
    {
        auto element = std::make_unique<Element>();
        element->begin = fAt;
        fAt++;
        if (fAt >= fText.size() || !is_name_start(fText[fAt]))
            return Fail(element->begin, "a '<' that starts no tag");
        element->name = Name();
        bool empty = false;
        if (!Attributes(&empty))
            return nullptr;
        if (empty) {
            // Without a closing tag there is no content to end, so both offsets lie just past the
            // tag.
            element->contentEnd = element->end = fAt;
            return element;
        }
        // Bounds the recursion, so deeply nested input cannot exhaust the stack. Elements that
        // close themselves have returned already and do not count.
        if (++fDepth > 200)
            return Fail(element->begin, "elements nested too deeply");
        for (;;) {
            // Each turn appends to the same text, so the pieces before, between and after children
            // are joined, and where the children stood is not recorded in it.
            if (!CharacterData('\0', &element->text))
                return nullptr;
            if (fAt >= fText.size())
                return Fail(element->begin, "<" + element->name + "> is never closed");
            if (fText.compare(fAt, 2, "</") == 0) {
                element->contentEnd = fAt;
                fAt += 2;
                std::string name = Name();
                // Blanks may follow the name in a closing tag but not come before it; there Name()
                // would answer an empty name, which matches no element.
                while (fAt < fText.size() && is_space(fText[fAt]))
                    fAt++;
                if (name != element->name || fAt >= fText.size() || fText[fAt] != '>')
                    return Fail(element->contentEnd,
                                "<" + element->name + "> is closed by </" + name + ">");
                fAt++;
                element->end = fAt;
                fDepth--;
                return element;
            }
            if (fText.compare(fAt, 4, "<!--") == 0) {
                if (!Comment())
                    return nullptr;
            } else if (fText.compare(fAt, 9, "<![CDATA[") == 0) {
                size_t close = fText.find("]]>", fAt + 9);
                if (close == std::string::npos)
                    return Fail(fAt, "an unfinished CDATA section");
                // Copied as it stands: '&' and '<' have no meaning in a CDATA section.
                element->text.append(fText, fAt + 9, close - fAt - 9);
                fAt = close + 3;
            } else if (fText.compare(fAt, 2, "<?") == 0) {
                if (!ProcessingInstruction())
                    return nullptr;
            } else {
                std::unique_ptr<Element> child = ElementAt();
                if (!child)
                    return nullptr;
                element->children.push_back(std::move(child));
            }
        }
    }

    const std::string& fText;
    // Never beyond the size of the text: compare() throws for a start past the end, but at the end
    // it merely finds no match.
    size_t fAt = 0;
    int fDepth = 0;
};

} // namespace

// Looks at direct children only and answers the first of that name; the element still owns it.
const Element* Element::child(const std::string& wanted) const
{
    for (const auto& c : children) {
        if (c->name == wanted)
            return c.get();
    }
    return nullptr;
}

// *error is set only when the result is null.
std::unique_ptr<Element> parse(const std::string& text, std::string* error)
{
    Parser parser(text);
    std::unique_ptr<Element> root = parser.Document();
    if (!root)
        *error = parser.error;
    return root;
}

bool holds_text(const std::string& text) { return first_bad_character(text) == std::string::npos; }

// Escapes both kinds of quote too, so the result fits element text and attribute values alike.
// Characters XML does not allow pass through unchanged, which holds_text() can tell beforehand.
// Going byte by byte is enough, since no byte of a longer UTF-8 character equals one of these
// five.
std::string escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace markup

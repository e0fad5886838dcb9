// A small XML reader for configuration files that other programs own and that must be edited
// without disturbing a byte of what is not edited: it checks that the text is well-formed and
// answers each element with the byte range it covers, so that an edit can cut and insert text
// in place. No namespaces, no DTD beyond skipping a plain DOCTYPE.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace markup {

struct Element {
    std::string name;
    size_t begin = 0;      // the '<' of the start tag
    size_t end = 0;        // one past the '>' of the end tag (or of an empty-element tag)
    size_t contentEnd = 0; // the '<' of the end tag
    std::string text;      // the element's own character data, references resolved
    std::vector<std::unique_ptr<Element>> children;

    // The first child of that name, or nullptr.
    const Element* child(const std::string& wanted) const;
};

// Parses text. Answers the root element, or nullptr with *error set to "line N: what is wrong".
std::unique_ptr<Element> parse(const std::string& text, std::string* error);

// Whether text is UTF-8 holding only characters that XML allows (no control characters but tab,
// line feed and carriage return): text that every format written here can hold.
bool holds_text(const std::string& text);

// Text with &, <, >, " and ' written as references, for element content and attribute values.
std::string escape(const std::string& text);

} // namespace markup

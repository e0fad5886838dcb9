// The resource description language that kit-rc compiles (docs/resources.md): a list of
// resources, each with its type code, id and name and a body of items that give its bytes.
#pragma once

#include <string>
#include <vector>

#include <Resources.h>

namespace kit {

// Parses a whole description. On failure answers false and sets error to
// "<fileName>:<line>: <what is wrong>"; resources is then unspecified.
bool parse_resource_script(const std::string& text, const std::string& fileName,
                           std::vector<Resource>* resources, std::string* error);

} // namespace kit

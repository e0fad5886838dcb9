/*
 * Turns the command line into an image, a folder and a list of paths, each given either as a plain
 * path or as a file URI. parse_arguments sorts the arguments first and converts image and paths
 * only afterwards, so that help or version can end the work before a missing image counts as an
 * error. local_path does every conversion, including that of the names read from a selection file.
 * Failures travel up as message text, and an empty result from parse_arguments means success.
 */
#include "HostArguments.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace {

bool is_scheme_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// The scheme of "scheme://...", lower-cased; empty when the argument does not start like a URI.
// "file:/path" (one slash) counts too, as some programs write it.
std::string uri_scheme(const std::string& argument)
{
    size_t colon = argument.find(':');
    if (colon == std::string::npos || colon == 0 ||
        !isalpha(static_cast<unsigned char>(argument[0])))
        return "";
    for (size_t i = 0; i < colon; i++) {
        if (!is_scheme_char(argument[i]))
            return "";
    }
    std::string scheme = argument.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    bool slashes = argument.compare(colon + 1, 2, "//") == 0;
    if (slashes || (scheme == "file" && argument.compare(colon + 1, 1, "/") == 0))
        return scheme;
    return "";
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes into out, which holds a partial result on failure. A plus sign is kept as it is, not
// read as a space.
bool percent_decode(const std::string& in, std::string* out, std::string* error)
{
    out->clear();
    out->reserve(in.size());
    for (size_t i = 0; i < in.size(); i++) {
        if (in[i] != '%') {
            out->push_back(in[i]);
            continue;
        }
        // Both digits must lie within the string: "%41" gives 4 * 16 + 1 = 65, an "A", while "%4"
        // ends too early and is refused.
        int high = i + 2 < in.size() ? hex_value(in[i + 1]) : -1;
        int low = i + 2 < in.size() ? hex_value(in[i + 2]) : -1;
        if (high < 0 || low < 0) {
            *error = "a % must be followed by two hexadecimal digits";
            return false;
        }
        char c = static_cast<char>(high * 16 + low);
        // The path later goes to open as a C string, which would end at a NUL and name another
        // file.
        if (c == '\0') {
            *error = "a file name holds no NUL (%00)";
            return false;
        }
        out->push_back(c);
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return true;
}

bool is_this_host(const std::string& host)
{
    if (host.empty() || host == "localhost")
        return true;
    // The zeroed buffer and the length one short keep the name terminated even if gethostname cuts
    // it off.
    char name[256] = {};
    return gethostname(name, sizeof(name) - 1) == 0 && host == name;
}

// Reads the whole of fd.
bool read_all(int fd, std::string* bytes)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes->append(buffer, static_cast<size_t>(got));
    }
}

// Appends the names to paths only when the whole list has been read and split, so a failure leaves
// paths untouched. The names are still raw; the caller runs each through local_path.
bool read_selection_file(const std::string& name, std::vector<std::string>* paths,
                         std::string* error)
{
    std::string bytes;
    if (name == "-") {
        if (!read_all(STDIN_FILENO, &bytes)) {
            *error = std::string("standard input: ") + strerror(errno);
            return false;
        }
    } else {
        std::string path;
        if (!local_path(name, &path, error))
            return false;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *error = name + ": " + strerror(errno);
            return false;
        }
        bool read = read_all(fd, &bytes);
        // Saved before close, which may change errno.
        int saved = errno;
        close(fd);
        if (!read) {
            *error = name + ": " + strerror(saved);
            return false;
        }
    }
    std::vector<std::string> names;
    if (!split_nul_separated(bytes, &names, error)) {
        *error = (name == "-" ? std::string("standard input") : name) + ": " + *error;
        return false;
    }
    paths->insert(paths->end(), std::make_move_iterator(names.begin()),
                  std::make_move_iterator(names.end()));
    return true;
}

} // namespace

// A plain path is copied unchanged, percent signs included; only a file URI is decoded.
bool local_path(const std::string& argument, std::string* path, std::string* error)
{
    std::string scheme = uri_scheme(argument);
    if (scheme.empty()) {
        *path = argument;
        return true;
    }
    if (scheme != "file") {
        *error = argument + ": not a local file (only file: URIs name files)";
        return false;
    }
    // Drops "file:", five characters in either case of letters.
    std::string rest = argument.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        // In "//box/a%20b" the slash is at 5, so the host is the 3 characters "box" and the rest
        // becomes "/a%20b", decoded to "/a b". In "///tmp/x" the slash is at 2 and the host is
        // empty, which counts as this one. Without a further slash all that remains is the host,
        // and the path is the root.
        std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
        if (!is_this_host(host)) {
            *error = argument + ": names a file on the host \"" + host + "\", not on this one";
            return false;
        }
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    std::string reason;
    if (!percent_decode(rest, path, &reason)) {
        *error = argument + ": not a valid file URI: " + reason;
        return false;
    }
    return true;
}

// The last name may end with a NUL or without one: "a", NUL, "b" gives two names either way. Two
// NULs in a row, or one at the start, mean an empty name and are refused; empty input gives no
// names.
bool split_nul_separated(const std::string& bytes, std::vector<std::string>* names,
                         std::string* error)
{
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end == start) {
            *error = "empty name after " + std::to_string(names->size()) + " names";
            return false;
        }
        names->emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return true;
}

// Arguments after "--" are collected in given untouched, even those that begin with a dash.
std::string parse_arguments(int argc, char** argv, Arguments* arguments)
{
    std::vector<std::string> given;
    std::string selectionFile;
    bool haveSelectionFile = false;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        std::string value;
        // Accepts "--folder=x" as well as "--folder x"; the second form moves i on, so the value
        // is not parsed again as an argument.
        auto takes_value = [&](const std::string& option, std::string* out) -> int {
            // 1: matched with its value, 0: not this option, -1: the value is missing.
            if (arg.compare(0, option.size() + 1, option + "=") == 0) {
                *out = arg.substr(option.size() + 1);
                return 1;
            }
            if (arg != option)
                return 0;
            if (i + 1 >= argc)
                return -1;
            *out = argv[++i];
            return 1;
        };
        if (!options) {
            given.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            arguments->help = true;
        } else if (arg == "--version") {
            arguments->version = true;
        } else if (int folder = takes_value("--folder", &value); folder != 0) {
            if (folder < 0)
                return "--folder needs a directory";
            // value is both the input and the place for the error, so on failure it holds the
            // message.
            if (!local_path(value, &arguments->folder, &value))
                return value;
            if (arguments->folder.empty())
                return "--folder needs a directory";
        } else if (int files = takes_value("--files0-from", &value); files != 0) {
            if (files < 0)
                return "--files0-from needs a file (- for standard input)";
            if (haveSelectionFile)
                return "--files0-from is given twice";
            selectionFile = value;
            // A flag of its own, because the name given may be empty and would not show that the
            // option was seen.
            haveSelectionFile = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arguments->image.empty()) {
            // Once the image is known, an unrecognised dash argument is taken as a path, while the
            // options tested above still work. A lone "-" is never an option here.
            return "unknown option " + arg;
        } else if (arguments->image.empty()) {
            arguments->image = arg;
        } else {
            given.push_back(arg);
        }
    }
    if (arguments->help || arguments->version)
        return "";
    // Happens when the image follows "--": in "-- -disk a", "-disk" becomes the image and "a"
    // remains a path.
    if (arguments->image.empty() && !given.empty()) {
        arguments->image = given.front();
        given.erase(given.begin());
    }
    if (arguments->image.empty())
        return "no IMAGE given";
    std::string error;
    if (!local_path(arguments->image, &arguments->image, &error))
        return error;
    // Checked only now, as the paths may come before or after the option.
    if (haveSelectionFile && !given.empty())
        return "--files0-from takes the place of PATH arguments; give one or the other";
    for (const std::string& arg : given) {
        arguments->paths.emplace_back();
        if (!local_path(arg, &arguments->paths.back(), &error))
            return error;
    }
    if (haveSelectionFile) {
        std::vector<std::string> listed;
        if (!read_selection_file(selectionFile, &listed, &error))
            return error;
        arguments->paths.reserve(listed.size());
        for (std::string& arg : listed) {
            arguments->paths.emplace_back();
            // Listed names may be file URIs too; the first one that can't be converted ends the
            // parsing.
            if (!local_path(arg, &arguments->paths.back(), &error))
                return error;
        }
    }
    return "";
}

} // namespace host

#include "HostArguments.h"
#include "RemotePaths.h"

#include <Posix.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
std::string uri_scheme(std::string_view argument)
{
    if (argument.empty() || !isalpha(static_cast<unsigned char>(argument[0])))
        return "";
    size_t colon = argument.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return "";
    for (size_t i = 0; i < colon; i++) {
        if (!is_scheme_char(argument[i]))
            return "";
    }
    std::string scheme(argument.substr(0, colon));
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

bool percent_decode(const std::string& in, std::string* out, std::string* error)
{
    out->clear();
    out->reserve(in.size());
    for (size_t i = 0; i < in.size(); i++) {
        if (in[i] != '%') {
            out->push_back(in[i]);
            continue;
        }
        int high = i + 2 < in.size() ? hex_value(in[i + 1]) : -1;
        int low = i + 2 < in.size() ? hex_value(in[i + 2]) : -1;
        if (high < 0 || low < 0) {
            *error = "a % must be followed by two hexadecimal digits";
            return false;
        }
        char c = static_cast<char>(high * 16 + low);
        if (c == '\0') {
            *error = "a file name holds no NUL (%00)";
            return false;
        }
        out->push_back(c);
        i += 2;
    }
    return true;
}

bool is_this_host(const std::string& host)
{
    if (host.empty() || host == "localhost")
        return true;
    char name[256] = {};
    return gethostname(name, sizeof(name) - 1) == 0 && host == name;
}

// Reads the whole of fd, straight into bytes: a file is read into room of its size. A
// selection is bounded (kMostSelectedNames names, kMostSelectionBytes bytes of them), so a stream
// that never ends stops with a message instead of taking all memory; one that starts with an empty
// name stops at its first byte. Answers false with the reason in *error; errno tells a failed read.
bool read_all(int fd, std::string* bytes, std::string* error)
{
    auto too_many = [&](const std::string& what) {
        bytes->clear();
        *error = what + "; a selection holds at most " + std::to_string(kMostSelectedNames) +
                 " names and " + std::to_string(kMostSelectionBytes >> 20) + " MiB of them";
        return false;
    };
    struct stat st;
    size_t room = 65536;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (static_cast<uint64_t>(st.st_size) > kMostSelectionBytes)
            return too_many(std::to_string(st.st_size) + " bytes of names");
        room = static_cast<size_t>(st.st_size) + 1;
    }
    size_t used = 0;
    size_t names = 0;
    bytes->resize(room);
    for (;;) {
        if (used == bytes->size()) {
            // The last step goes to the bound and a byte more in one, so that no growth past
            // it (the string's own doubling) is ever paid for.
            size_t next = 2 * bytes->size();
            bytes->resize(next >= kMostSelectionBytes ? kMostSelectionBytes + 1 : next);
        }
        size_t wanted = bytes->size() - used;
        ssize_t got = kit::read_all(fd, bytes->data() + used, wanted);
        if (got < 0) {
            int saved = errno;
            bytes->clear();
            *error = strerror(saved);
            errno = saved;
            return false;
        }
        if (got == 0) {
            bytes->resize(used);
            return true;
        }
        if (used == 0 && (*bytes)[0] == '\0') {
            bytes->clear();
            *error = "empty name after 0 names";
            return false;
        }
        const char* from = bytes->data() + used;
        for (const char* end = from + got;
             (from = static_cast<const char*>(memchr(from, '\0', end - from))) != nullptr; ++from)
            ++names;
        used += static_cast<size_t>(got);
        if (names > kMostSelectedNames)
            return too_many("more than " + std::to_string(kMostSelectedNames) + " names");
        if (used > kMostSelectionBytes)
            return too_many("more than " + std::to_string(kMostSelectionBytes) + " bytes of names");
        if (static_cast<size_t>(got) < wanted) {
            bytes->resize(used);
            return true;
        }
    }
}

kit::Result read_selection_file(const std::string& name, path_list* paths)
{
    std::string bytes;
    std::string shown = name == "-" ? std::string("standard input") : name;
    std::string error;
    if (name == "-") {
        if (!read_all(STDIN_FILENO, &bytes, &error))
            return kit::Result::fail(shown + ": " + error);
    } else {
        std::string path;
        if (kit::Result local = local_path(name, &path); local.is_fail())
            return local;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return kit::Result::fail(name + ": " + strerror(errno));
        bool read = read_all(fd, &bytes, &error);
        close(fd);
        if (!read)
            return kit::Result::fail(name + ": " + error);
    }
    if (kit::Result adopted = paths->adopt(std::move(bytes)); adopted.is_fail())
        return kit::Result::fail(shown + ": " + adopted.reason());
    return kit::Result::done();
}

} // namespace

kit::Result local_path(const std::string& argument, std::string* path)
{
    std::string scheme = uri_scheme(argument);
    if (scheme.empty()) {
        *path = argument;
        return kit::Result::done();
    }
    if (scheme != "file")
        return remote_local_path(argument, path);
    std::string rest = argument.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        std::string host = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
        if (!is_this_host(host))
            return kit::Result::fail(argument + ": names a file on the host \"" + host +
                                     "\", not on this one");
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    std::string reason;
    if (!percent_decode(rest, path, &reason))
        return kit::Result::fail(argument + ": not a valid file URI: " + reason);
    return kit::Result::done();
}

bool may_be_uri(std::string_view argument) { return !uri_scheme(argument).empty(); }

void path_list::add(std::string_view path)
{
    fCopies.emplace_back(path);
    fPaths.emplace_back(fCopies.back());
}

kit::Result path_list::adopt(std::string bytes)
{
    // Every name ends with its NUL, the last one too.
    if (!bytes.empty() && bytes.back() != '\0')
        bytes.push_back('\0');
    auto adopted = std::make_unique<std::string>(std::move(bytes));
    std::vector<std::string_view> paths;
    // Room for paths of a usual length, so that the list is seldom moved while it grows.
    paths.reserve(std::min(adopted->size() / 32 + 1, kMostSelectedNames));
    const char* data = adopted->data();
    size_t size = adopted->size();
    size_t start = 0;
    while (start < size) {
        auto end = static_cast<size_t>(
            static_cast<const char*>(memchr(data + start, '\0', size - start)) - data);
        if (end == start)
            return kit::Result::fail("empty name after " + std::to_string(paths.size()) + " names");
        paths.emplace_back(data + start, end - start);
        start = end + 1;
    }
    fAdopted = std::move(adopted);
    fCopies.clear();
    fPaths = std::move(paths);
    return kit::Result::done();
}

void path_list::clear()
{
    fAdopted.reset();
    std::deque<std::string>().swap(fCopies);
    std::vector<std::string_view>().swap(fPaths);
}

kit::Result parse_arguments(int argc, char** argv, Arguments* arguments)
{
    // The arguments that name entries (and maybe the image), as they were given.
    std::vector<const char*> given;
    std::string selectionFile;
    bool haveSelectionFile = false;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        std::string value;
        auto takes_value = [&](std::string_view option, std::string* out) -> int {
            // 1: matched with its value, 0: not this option, -1: the value is missing.
            if (arg.size() > option.size() && arg.compare(0, option.size(), option) == 0 &&
                arg[option.size()] == '=') {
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
            given.push_back(argv[i]);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            arguments->help = true;
        } else if (arg == "--version") {
            arguments->version = true;
        } else if (int folder = takes_value("--folder", &value); folder != 0) {
            if (folder < 0)
                return kit::Result::fail("--folder needs a directory");
            if (kit::Result local = local_path(value, &arguments->folder); local.is_fail())
                return local;
            if (arguments->folder.empty())
                return kit::Result::fail("--folder needs a directory");
        } else if (int files = takes_value("--files0-from", &value); files != 0) {
            if (files < 0)
                return kit::Result::fail("--files0-from needs a file (- for standard input)");
            if (haveSelectionFile)
                return kit::Result::fail("--files0-from is given twice");
            selectionFile = value;
            haveSelectionFile = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arguments->image.empty()) {
            return kit::Result::fail("unknown option " + std::string(arg));
        } else if (arguments->image.empty()) {
            arguments->image = arg;
        } else {
            given.push_back(argv[i]);
        }
    }
    if (arguments->help || arguments->version)
        return kit::Result::done();
    if (arguments->image.empty() && !given.empty()) {
        arguments->image = given.front();
        given.erase(given.begin());
    }
    if (arguments->image.empty())
        return kit::Result::fail("no IMAGE given");
    if (kit::Result local = local_path(arguments->image, &arguments->image); local.is_fail())
        return local;
    if (haveSelectionFile && !given.empty())
        return kit::Result::fail(
            "--files0-from takes the place of PATH arguments; give one or the other");
    std::string path;
    for (const char* arg : given) {
        if (!may_be_uri(arg)) {
            arguments->paths.add_lasting(arg);
            continue;
        }
        if (kit::Result local = local_path(arg, &path); local.is_fail())
            return local;
        arguments->paths.add(path);
    }
    if (haveSelectionFile) {
        path_list listed;
        if (kit::Result read = read_selection_file(selectionFile, &listed); read.is_fail())
            return read;
        // The paths stay where they were read unless some are URIs.
        size_t uris = 0;
        for (size_t i = 0; i < listed.size(); i++)
            uris += may_be_uri(listed[i]);
        if (uris == 0) {
            arguments->paths = std::move(listed);
            return kit::Result::done();
        }
        for (size_t i = 0; i < listed.size(); i++) {
            if (!may_be_uri(listed[i])) {
                arguments->paths.add(listed[i]);
                continue;
            }
            if (kit::Result local = local_path(std::string(listed[i]), &path); local.is_fail())
                return local;
            arguments->paths.add(path);
        }
    }
    return kit::Result::done();
}

} // namespace host

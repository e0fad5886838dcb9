#include <Node.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/limits.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <ErrnoStatus.h>
#include <Path.h>
#include <Posix.h>
#include <Resources.h>

using kit::retry_interrupted;

namespace {

constexpr size_t kTypeSize = 4;
constexpr char kNamespace[] = "user.";

// The extended attribute that holds the attribute called name.
status_t attribute_key(const char* name, std::string* key)
{
    if (name == nullptr || *name == '\0')
        return B_BAD_VALUE;
    // The kernel answers ERANGE for a name that is too long, which would read as a value that
    // grew while being read; such a name is refused here instead.
    if (strlen(name) + sizeof(kNamespace) - 1 > XATTR_NAME_MAX)
        return B_NAME_TOO_LONG;
    *key = kNamespace;
    key->append(name);
    return B_OK;
}

// Reads a whole extended attribute. A value of the usual size comes in one read; a larger one
// is asked for its size first. Its size can change between asking for it and reading it; a
// read that finds the buffer too small then starts over.
status_t read_raw(int fd, const std::string& key, std::vector<char>* raw)
{
    char small[4096];
    ssize_t read =
        retry_interrupted([&] { return fgetxattr(fd, key.c_str(), small, sizeof(small)); });
    if (read >= 0) {
        raw->assign(small, small + read);
        return B_OK;
    }
    if (errno != ERANGE)
        return kit::status_from_errno(errno);
    for (;;) {
        ssize_t size = retry_interrupted([&] { return fgetxattr(fd, key.c_str(), nullptr, 0); });
        if (size < 0)
            return kit::status_from_errno(errno);
        if (size == 0) {
            // A zero-sized read would only ask for the size again.
            raw->clear();
            return B_OK;
        }
        raw->resize(static_cast<size_t>(size));
        ssize_t got =
            retry_interrupted([&] { return fgetxattr(fd, key.c_str(), raw->data(), raw->size()); });
        if (got >= 0) {
            raw->resize(static_cast<size_t>(got));
            return B_OK;
        }
        if (errno != ERANGE)
            return kit::status_from_errno(errno);
    }
}

// A value without a complete type code was not written by the kits.
status_t decode_type(const std::vector<char>& raw, type_code* type)
{
    if (raw.size() < kTypeSize)
        return B_BAD_DATA;
    *type = 0;
    for (size_t i = 0; i < kTypeSize; ++i)
        *type = (*type << 8) | static_cast<uint8>(raw[i]);
    return B_OK;
}

// Reads a whole value and its type code.
status_t read_typed(int fd, const std::string& key, std::vector<char>* raw, type_code* type)
{
    status_t status = read_raw(fd, key, raw);
    return status == B_OK ? decode_type(*raw, type) : status;
}

// Like read_typed, but an attribute that the file lacks and that its embedded resources give
// (an image's signature and type) is read from those, so a copy that lost its attributes on
// the way still knows what it is.
status_t read_typed_or_derived(int fd, const char* name, const std::string& key,
                               std::vector<char>* raw, type_code* type)
{
    status_t status = read_typed(fd, key, raw, type);
    // Also where the file system keeps no attributes at all (ramfs, some FUSE mounts).
    if ((status == B_ENTRY_NOT_FOUND || status == B_UNSUPPORTED) &&
        kit::embedded_attribute(fd, name, raw) == B_OK)
        return decode_type(*raw, type);
    return status;
}

void encode_type(type_code type, char* out)
{
    for (size_t i = 0; i < kTypeSize; ++i)
        out[i] = static_cast<char>((type >> (8 * (kTypeSize - 1 - i))) & 0xff);
}

} // namespace

BNode::BNode() = default;

BNode::BNode(const entry_ref* ref) { SetTo(ref); }

BNode::BNode(const char* path) { SetTo(path); }

BNode::~BNode() { Unset(); }

status_t BNode::SetTo(const entry_ref* ref) { return SetTo(BPath(ref).Path()); }

status_t BNode::SetTo(const char* path)
{
    if (path == nullptr) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; files and directories do
    // not notice it.
    int fd = retry_interrupted([path] { return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    status_t status = fd < 0 ? kit::status_from_errno(errno) : B_OK;
    Unset();
    fFd = fd;
    fStatus = status;
    return status;
}

void BNode::Unset()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fStatus = B_NO_INIT;
}

status_t BNode::Sync()
{
    if (fFd < 0)
        return B_NO_INIT;
    return retry_interrupted([&] { return fsync(fFd); }) == 0 ? B_OK
                                                              : kit::status_from_errno(errno);
}

status_t BNode::GetAttrInfo(const char* name, attr_info* info) const
{
    std::string key;
    if (status_t status = attribute_key(name, &key); status != B_OK)
        return status;
    if (info == nullptr)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    std::vector<char> raw;
    type_code type = 0;
    if (status_t status = read_typed_or_derived(fFd, name, key, &raw, &type); status != B_OK)
        return status;
    info->type = type;
    info->size = static_cast<off_t>(raw.size() - kTypeSize);
    return B_OK;
}

ssize_t BNode::ReadAttr(const char* name, type_code /*type*/, off_t offset, void* buffer,
                        size_t length) const
{
    // Whatever type the value was stored with is read; the caller's type is only a hint.
    std::string key;
    if (status_t status = attribute_key(name, &key); status != B_OK)
        return status;
    if (offset < 0 || (buffer == nullptr && length > 0))
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    std::vector<char> raw;
    type_code stored = 0;
    if (status_t status = read_typed_or_derived(fFd, name, key, &raw, &stored); status != B_OK)
        return status;
    size_t size = raw.size() - kTypeSize;
    if (static_cast<uint64>(offset) >= size)
        return 0;
    size_t count = std::min(length, size - static_cast<size_t>(offset));
    memcpy(buffer, raw.data() + kTypeSize + offset, count);
    return static_cast<ssize_t>(count);
}

ssize_t BNode::WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                         size_t length)
{
    std::string key;
    if (status_t status = attribute_key(name, &key); status != B_OK)
        return status;
    if (offset < 0 || (buffer == nullptr && length > 0))
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    // No extended attribute holds more than this; checked before any memory is taken, so that
    // a huge offset cannot ask for more than exists.
    if (length > XATTR_SIZE_MAX || static_cast<uint64>(offset) > XATTR_SIZE_MAX ||
        kTypeSize + static_cast<size_t>(offset) + length > XATTR_SIZE_MAX)
        return B_DEVICE_FULL;

    std::vector<char> raw(kTypeSize + static_cast<size_t>(offset) + length, '\0');
    encode_type(type, raw.data());
    if (offset > 0) {
        // What lies before offset stays; a gap past the old end reads as zeros.
        std::vector<char> old;
        status_t status = read_raw(fFd, key, &old);
        if (status != B_OK && status != B_ENTRY_NOT_FOUND)
            return status;
        if (old.size() > kTypeSize) {
            size_t kept = std::min(old.size() - kTypeSize, static_cast<size_t>(offset));
            memcpy(raw.data() + kTypeSize, old.data() + kTypeSize, kept);
        }
    }
    if (length > 0)
        memcpy(raw.data() + kTypeSize + offset, buffer, length);
    int result =
        retry_interrupted([&] { return fsetxattr(fFd, key.c_str(), raw.data(), raw.size(), 0); });
    if (result != 0)
        return kit::status_from_errno(errno);
    return static_cast<ssize_t>(length);
}

status_t BNode::RemoveAttr(const char* name)
{
    std::string key;
    if (status_t status = attribute_key(name, &key); status != B_OK)
        return status;
    if (fFd < 0)
        return B_NO_INIT;
    int result = retry_interrupted([&] { return fremovexattr(fFd, key.c_str()); });
    return result == 0 ? B_OK : kit::status_from_errno(errno);
}

status_t BNode::GetStat(struct stat* st) const
{
    if (st == nullptr)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_NO_INIT;
    return fstat(fFd, st) == 0 ? B_OK : kit::status_from_errno(errno);
}

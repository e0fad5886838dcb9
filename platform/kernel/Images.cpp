// The kernel kit's image calls on top of the dynamic loader. An add-on is an object opened with
// dlopen; the images of the team are the objects in the loader's list. Ids are handed out
// here, in ascending order: first to the objects loaded at start-up (the program first), then
// to an add-on when it is loaded and to any other object the first time a walk meets it. An
// object keeps its id while it stays loaded.
#include <image.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <ErrnoStatus.h>
#include <ImageLoader.h>
#include <ElfFile.h>

namespace {

// One object of the loader's list, as a walk saw it.
struct LoadedObject {
    ElfW(Addr) base = 0;
    std::string name;
    void* text = nullptr;
    size_t textSize = 0;
    void* data = nullptr;
    size_t dataSize = 0;
};

// An object that was given an id. For an add-on, handle is the loader's handle and loads
// counts the load_add_on calls not yet matched by unload_add_on; each holds one dlopen.
struct ImageRecord {
    image_id id = 0;
    ElfW(Addr) base = 0;
    std::string name;
    bool program = false;
    void* handle = nullptr;
    int32 loads = 0;
};

int collect_object(struct dl_phdr_info* info, size_t, void* data)
{
    auto* objects = static_cast<std::vector<LoadedObject>*>(data);
    static const ElfW(Addr) vdso = getauxval(AT_SYSINFO_EHDR);
    LoadedObject object;
    object.base = info->dlpi_addr;
    object.name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        // The kernel's own shared object is mapped with its ELF header at AT_SYSINFO_EHDR.
        if (vdso != 0 && segment.p_offset == 0 && start == vdso)
            return 0;
        if ((segment.p_flags & PF_X) != 0 && object.text == nullptr) {
            object.text = reinterpret_cast<void*>(start);
            object.textSize = segment.p_memsz;
        } else if ((segment.p_flags & PF_W) != 0 && object.data == nullptr) {
            object.data = reinterpret_cast<void*>(start);
            object.dataSize = segment.p_memsz;
        }
    }
    objects->push_back(std::move(object));
    return 0;
}

// The registry's lock is never held while calling into the loader: dlopen runs the
// constructors of the add-on it loads, and those may use these calls themselves.
struct ImageRegistry {
    // The objects loaded at start-up get the first ids, the program the very first, so that a
    // walk by ascending id begins with the program.
    ImageRegistry()
    {
        std::vector<LoadedObject> objects;
        dl_iterate_phdr(collect_object, &objects);
        Assign(objects);
    }

    std::mutex lock;
    std::vector<ImageRecord> records;
    image_id nextId = 1;

    // Gives every object of a walk its id (the first is the program) and forgets the objects
    // that are no longer loaded, except add-ons, which only unloading ends. Answers the ids in
    // the order of the objects.
    std::vector<image_id> Assign(const std::vector<LoadedObject>& objects)
    {
        std::vector<image_id> ids;
        for (size_t i = 0; i < objects.size(); i++) {
            ImageRecord& record = Lookup(objects[i].base, objects[i].name);
            record.program = i == 0;
            ids.push_back(record.id);
        }
        std::erase_if(records, [&ids](const ImageRecord& record) {
            return record.loads == 0 && std::find(ids.begin(), ids.end(), record.id) == ids.end();
        });
        return ids;
    }

    ImageRecord* Find(image_id id)
    {
        for (ImageRecord& record : records) {
            if (record.id == id)
                return &record;
        }
        return nullptr;
    }

    ImageRecord& Lookup(ElfW(Addr) base, const std::string& name)
    {
        for (ImageRecord& record : records) {
            if (record.base == base && record.name == name)
                return record;
        }
        ImageRecord& record = records.emplace_back();
        record.id = nextId++;
        record.base = base;
        record.name = name;
        return record;
    }
};

ImageRegistry& registry()
{
    static ImageRegistry sRegistry;
    return sRegistry;
}

// Held around every dlopen and dlclose made here. The loader serialises them itself, but out of
// sight of race detectors, and an add-on mapped where an unloaded one lay would look as if it
// raced with it. Recursive, since the constructors that dlopen runs may load add-ons too; it is
// taken before the registry's lock, never after.
std::recursive_mutex& loader_lock()
{
    static std::recursive_mutex sLock;
    return sLock;
}

thread_local std::string tLoadError;

std::string absolute_path(const char* path)
{
    if (path[0] == '/')
        return path;
    std::array<char, PATH_MAX> cwd;
    if (getcwd(cwd.data(), cwd.size()) == nullptr)
        return path;
    return std::string(cwd.data()) + "/" + path;
}

// The loader names the file it failed on first: the image itself, or a library it needs.
status_t status_for_load_error(const std::string& text, const std::string& path)
{
    bool aboutImage = text.size() > path.size() && text.compare(0, path.size(), path) == 0 &&
                      text[path.size()] == ':';
    if (!aboutImage) {
        return text.find("cannot open shared object file") != std::string::npos ? B_MISSING_LIBRARY
                                                                                : B_ERROR;
    }
    static const char* const kWrongKind[] = {
        "invalid ELF header",
        "wrong ELF class",
        "ELF file",
        "ELF load command",
        "file too short",
        "cannot read file data",
        "position-independent executable",
        "cannot dynamically load executable",
        "only ET_DYN and ET_EXEC can be loaded",
    };
    for (const char* reason : kWrongKind) {
        if (text.find(reason) != std::string::npos)
            return B_NOT_AN_EXECUTABLE;
    }
    return B_ERROR;
}

std::string describe_check_failure(const std::string& path, status_t status)
{
    switch (status) {
    case B_ENTRY_NOT_FOUND:
        return path + ": no such file";
    case B_PERMISSION_DENIED:
        return path + ": permission denied";
    case B_NOT_AN_EXECUTABLE:
        return path + ": not a shared object of this machine";
    case B_BAD_DATA:
        return path + ": damaged: the file ends before the parts that loading it maps (cut short "
                      "while copied or downloaded?)";
    default:
        return path + ": cannot be read";
    }
}

std::string file_name_of(const ImageRecord& record)
{
    if (record.program) {
        std::array<char, PATH_MAX> exe;
        ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
        return length > 0 ? std::string(exe.data(), size_t(length)) : std::string();
    }
    if (record.name.empty() || record.name[0] == '/')
        return record.name;
    char* resolved = realpath(record.name.c_str(), nullptr);
    if (resolved == nullptr)
        return record.name;
    std::string result(resolved);
    free(resolved);
    return result;
}

int32 clamp_size(size_t size) { return size > size_t(INT32_MAX) ? INT32_MAX : int32(size); }

// Looks name up among the symbols that the object behind handle defines itself: dlsym also
// searches the object's dependencies, which are images of their own.
status_t find_own_symbol(void* handle, const char* name, int32 symbolType, void** location)
{
    struct link_map* own = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0)
        return B_ERROR;
    void* address = dlsym(handle, name);
    if (address == nullptr)
        return B_MISSING_SYMBOL;
    Dl_info where;
    void* holder = nullptr;
    if (dladdr1(address, &where, &holder, RTLD_DL_LINKMAP) == 0 || holder != own)
        return B_MISSING_SYMBOL;
    void* entry = nullptr;
    if (symbolType != B_SYMBOL_TYPE_ANY && dladdr1(address, &where, &entry, RTLD_DL_SYMENT) != 0 &&
        entry != nullptr) {
        int kind = ELF64_ST_TYPE(static_cast<const ElfW(Sym)*>(entry)->st_info);
        bool isText = kind == STT_FUNC || kind == STT_GNU_IFUNC;
        if ((symbolType == B_SYMBOL_TYPE_TEXT && !isText) ||
            (symbolType == B_SYMBOL_TYPE_DATA && isText))
            return B_MISSING_SYMBOL;
    }
    *location = address;
    return B_OK;
}

} // namespace

namespace kit {

const char* last_load_error() { return tLoadError.c_str(); }

} // namespace kit

image_id load_add_on(const char* path)
{
    tLoadError.clear();
    if (path == nullptr || path[0] == '\0') {
        tLoadError = "no path given";
        return B_BAD_VALUE;
    }
    // The loader searches its library path for a name without a slash; an add-on is a file.
    std::string file = absolute_path(path);
    if (status_t status = kit::check_image_file(file.c_str()); status != B_OK) {
        tLoadError = describe_check_failure(file, status);
        return status;
    }

    std::lock_guard<std::recursive_mutex> loading(loader_lock());
    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        tLoadError = text != nullptr ? text : file + ": cannot be loaded";
        return status_for_load_error(tLoadError, file);
    }
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        tLoadError = file + ": the loader gave no information on it";
        dlclose(handle);
        return B_ERROR;
    }

    ImageRegistry& images = registry();
    std::lock_guard<std::mutex> guard(images.lock);
    // A second load of the same file answers the same image; a walk that met the object
    // first has already given it its id.
    ImageRecord& record = images.Lookup(map->l_addr, map->l_name != nullptr ? map->l_name : "");
    record.handle = handle;
    record.loads++;
    return record.id;
}

status_t unload_add_on(image_id image)
{
    std::lock_guard<std::recursive_mutex> loading(loader_lock());
    ImageRegistry& images = registry();
    void* handle = nullptr;
    std::string name;
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(images.lock);
        ImageRecord* record = images.Find(image);
        if (record == nullptr || record->loads == 0)
            return B_BAD_IMAGE_ID;
        handle = record->handle;
        name = record->name;
        last = --record->loads == 0;
        if (last)
            record->handle = nullptr;
    }
    if (dlclose(handle) != 0)
        return B_ERROR;
    if (last) {
        // The object goes with its last unload unless something else still needs it (a
        // library loaded as an add-on as well); then it stays listed with its id.
        void* still = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        {
            std::lock_guard<std::mutex> guard(images.lock);
            ImageRecord* record = images.Find(image);
            if (still == nullptr && record != nullptr && record->loads == 0)
                images.records.erase(images.records.begin() + (record - images.records.data()));
        }
        if (still != nullptr)
            dlclose(still);
    }
    return B_OK;
}

status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location)
{
    if (name == nullptr || location == nullptr)
        return B_BAD_VALUE;
    std::string file;
    bool program = false;
    {
        ImageRegistry& images = registry();
        std::lock_guard<std::mutex> guard(images.lock);
        ImageRecord* record = images.Find(image);
        if (record == nullptr)
            return B_BAD_IMAGE_ID;
        file = record->name;
        program = record->program;
    }
    // A handle of our own keeps the object loaded while it is searched, even if another
    // thread unloads the image meanwhile; RTLD_NOLOAD never loads anything new.
    std::lock_guard<std::recursive_mutex> loading(loader_lock());
    void* handle =
        program ? dlopen(nullptr, RTLD_LAZY) : dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return B_BAD_IMAGE_ID;
    status_t status = find_own_symbol(handle, name, symbolType, location);
    dlclose(handle);
    return status;
}

status_t _get_next_image_info(team_id team, int32* cookie, image_info* info, size_t size)
{
    if (cookie == nullptr || info == nullptr || size < sizeof(image_info) || *cookie < 0)
        return B_BAD_VALUE;
    if (team != 0 && team != getpid())
        return B_BAD_TEAM_ID;

    std::vector<LoadedObject> objects;
    dl_iterate_phdr(collect_object, &objects);

    // The walk goes by ascending id and the cookie holds the last id listed, so a walk that
    // runs while other threads load and unload lists no image twice and skips none that
    // stays loaded.
    ImageRecord listed;
    size_t index = objects.size();
    {
        ImageRegistry& images = registry();
        std::lock_guard<std::mutex> guard(images.lock);
        std::vector<image_id> ids = images.Assign(objects);
        for (size_t i = 0; i < objects.size(); i++) {
            if (ids[i] > *cookie && (index == objects.size() || ids[i] < ids[index]))
                index = i;
        }
        if (index == objects.size())
            return B_BAD_VALUE;
        listed = *images.Find(ids[index]);
    }

    const LoadedObject& object = objects[index];
    memset(info, 0, sizeof(image_info));
    info->id = listed.id;
    info->type = listed.program ? B_APP_IMAGE : listed.loads > 0 ? B_ADD_ON_IMAGE : B_LIBRARY_IMAGE;
    info->sequence = int32(index);
    std::string file = file_name_of(listed);
    strncpy(info->name, file.c_str(), sizeof(info->name) - 1);
    struct stat st;
    if (!file.empty() && stat(file.c_str(), &st) == 0) {
        info->device = st.st_dev;
        info->node = st.st_ino;
    }
    info->text = object.text;
    info->text_size = clamp_size(object.textSize);
    info->data = object.data;
    info->data_size = clamp_size(object.dataSize);
    *cookie = listed.id;
    return B_OK;
}

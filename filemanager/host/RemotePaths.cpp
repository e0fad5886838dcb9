#include "RemotePaths.h"

#include <dlfcn.h>

namespace host {

namespace {

// The few calls of GIO's C interface that are needed, looked up in the library when it is
// loaded; their types are GIO's (a GFile is an object that g_object_unref releases).
struct Gio {
    void* (*file_new_for_uri)(const char*) = nullptr;
    char* (*file_get_path)(void*) = nullptr;
    void (*object_unref)(void*) = nullptr;
    void (*free)(void*) = nullptr;
};

// GIO, loaded on first use; nullptr when it cannot be.
const Gio* gio()
{
    static const Gio* loaded = []() -> const Gio* {
        // Kept loaded to the end: GIO starts threads of its own that must not lose their code.
        void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library == nullptr)
            return nullptr;
        static Gio calls;
        calls.file_new_for_uri =
            reinterpret_cast<void* (*)(const char*)>(dlsym(library, "g_file_new_for_uri"));
        calls.file_get_path = reinterpret_cast<char* (*)(void*)>(dlsym(library, "g_file_get_path"));
        calls.object_unref = reinterpret_cast<void (*)(void*)>(dlsym(library, "g_object_unref"));
        calls.free = reinterpret_cast<void (*)(void*)>(dlsym(library, "g_free"));
        if (calls.file_new_for_uri == nullptr || calls.file_get_path == nullptr ||
            calls.object_unref == nullptr || calls.free == nullptr)
            return nullptr;
        return &calls;
    }();
    return loaded;
}

} // namespace

kit::Result remote_local_path(const std::string& uri, std::string* path)
{
    const Gio* calls = gio();
    if (calls == nullptr)
        return kit::Result::fail(uri + ": not a local file, and the desktop's virtual file system "
                                       "(GIO), which gives mounted remote folders local paths, is "
                                       "not installed");
    void* file = calls->file_new_for_uri(uri.c_str());
    char* local = file != nullptr ? calls->file_get_path(file) : nullptr;
    if (file != nullptr)
        calls->object_unref(file);
    if (local == nullptr)
        return kit::Result::fail(uri + ": its folder has no local path (a remote folder must be "
                                       "mounted by the desktop's virtual file system, with its "
                                       "FUSE mount, to be handed over)");
    *path = local;
    calls->free(local);
    return kit::Result::done();
}

} // namespace host

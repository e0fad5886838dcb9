#include "status_diagnostics.h"

#include <cstdio>

namespace {

struct known_status {
    status_t code;
    const char* name;
};

// Tested in this order; the windows use the first twelve rows.
constexpr known_status kKnown[] = {
    {B_OK, "B_OK"},
    {B_ERROR, "B_ERROR"},
    {B_ENTRY_NOT_FOUND, "B_ENTRY_NOT_FOUND"},
    {B_FILE_ERROR, "B_FILE_ERROR"},
    {B_NOT_ALLOWED, "B_NOT_ALLOWED"},
    {B_DEVICE_FULL, "B_DEVICE_FULL"},
    {B_NO_MEMORY, "B_NO_MEMORY"},
    {B_BAD_VALUE, "B_BAD_VALUE"},
    {B_BUSY, "B_BUSY"},
    {B_NO_INIT, "B_NO_INIT"},
    {B_PERMISSION_DENIED, "B_PERMISSION_DENIED"},
    {B_FILE_EXISTS, "B_FILE_EXISTS"},
    {B_BAD_INDEX, "B_BAD_INDEX"},
    {B_BAD_TYPE, "B_BAD_TYPE"},
    {B_NAME_NOT_FOUND, "B_NAME_NOT_FOUND"},
};

} // namespace

void report_status(const char* label, status_t status, int known)
{
    fputs(label, stdout);
    for (int i = 0; i < known && i < static_cast<int>(sizeof(kKnown) / sizeof(kKnown[0])); i++) {
        if (kKnown[i].code == status) {
            printf("%s \n", kKnown[i].name);
            break;
        }
    }
    // Diagnostics must come out before anything a command or another thread writes next.
    fflush(stdout);
}

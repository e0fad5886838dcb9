// Images: the program, the libraries and the add-ons loaded into this process.
#pragma once

#include <climits>

#include <OS.h>

enum image_type {
    B_APP_IMAGE = 1,
    B_LIBRARY_IMAGE = 2,
    B_ADD_ON_IMAGE = 3,
    B_SYSTEM_IMAGE = 4,
};

#define B_SYMBOL_TYPE_DATA 0x1
#define B_SYMBOL_TYPE_TEXT 0x2
#define B_SYMBOL_TYPE_ANY 0x5

struct image_info {
    image_id id;
    image_type type;
    int32 sequence;
    int32 init_order;
    void* init_routine;
    void* term_routine;
    dev_t device;
    ino_t node;
    char name[PATH_MAX]; // absolute path of the image's file (B_PATH_NAME_LENGTH bytes)
    void* text;          // start and size of the executable segment
    void* data;
    int32 text_size;
    int32 data_size;
};

// Loads an image as an add-on; answers its id or a negative status (B_ENTRY_NOT_FOUND,
// B_NOT_AN_EXECUTABLE, B_MISSING_LIBRARY, ...).
image_id load_add_on(const char* path);
status_t unload_add_on(image_id image);
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);

// Walks the images of a team (0: this one), starting with *cookie == 0; answers B_OK and the
// next image's information, or B_BAD_VALUE after the last one.
status_t _get_next_image_info(team_id team, int32* cookie, image_info* info, size_t size);
#define get_next_image_info(team, cookie, info)                                                    \
    _get_next_image_info((team), (cookie), (info), sizeof(*(info)))

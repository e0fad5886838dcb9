// Stamping an image: the resources that the system looks up as attributes of the file become
// attributes of it, for "kit-resources --stamp" at build and install time.
#pragma once

#include <SupportDefs.h>

namespace kit {

// Writes the resources named in kStampedResources (Resources.h) onto the image file at path as
// attributes, each with the resource's type code and bytes; B_NAME_NOT_FOUND when the image
// has none of them.
status_t stamp_image_attributes(const char* path);

} // namespace kit

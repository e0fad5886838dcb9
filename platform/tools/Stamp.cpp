/*
 * Copies resources found inside an image onto the same file as attributes, one by one in the order
 * of kStampedResources. It stops at the first failure, and attributes written before that stay.
 */
#include "Stamp.h"

#include <Node.h>
#include <Resources.h>

namespace kit {

status_t stamp_image_attributes(const char* path)
{
    std::vector<Resource> resources;
    if (status_t status = read_image_resources(path, &resources); status != B_OK)
        return status;
    BNode node(path);
    if (node.InitCheck() != B_OK)
        return node.InitCheck();
    int written = 0;
    for (const char* name : kStampedResources) {
        const Resource* resource = find_resource(resources, name);
        if (resource == nullptr)
            continue;
        ssize_t result =
            node.WriteAttr(name, resource->type, 0, resource->data.data(), resource->data.size());
        if (result < 0)
            return status_t(result);
        // A short write counts as a failure, since the attribute would lack part of the resource.
        if (size_t(result) != resource->data.size())
            return B_ERROR;
        written++;
    }
    return written > 0 ? B_OK : B_NAME_NOT_FOUND;
}

} // namespace kit

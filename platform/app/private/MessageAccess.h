// What the kits add to a message below its surface: one object of this process that it carries
// beside its fields, shared with whoever made it instead of copied into the message (the text
// typed into a field, which may be a command of many megabytes, goes to its window so). A copy
// of the message shares the object too; the flattened form leaves it out, and MakeEmpty drops
// it.
#pragma once

#include <Message.h>

#include <memory>

namespace kit {

class MessageAccess {
public:
    static void share(BMessage& message, std::shared_ptr<const void> object);
    static const std::shared_ptr<const void>& shared(const BMessage& message);
};

} // namespace kit

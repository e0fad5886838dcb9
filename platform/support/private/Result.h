// The one result type of the layer's own work, where the kits' API gives no status_t: done;
// not possible yet, with what it waits for (the scripted user tries again when the screen
// changes); or failed, with why, in words for the user, and a status that tells the kind of
// failure apart from its words (the status of the call that failed, or one that the function
// names).
#pragma once

#include <string>
#include <utility>

#include <SupportDefs.h>

namespace kit {

class [[nodiscard]] Result {
public:
    enum class Kind { Done, Wait, Fail };

    static Result done() { return Result(Kind::Done, "", B_OK); }
    static Result wait(std::string reason) { return Result(Kind::Wait, std::move(reason), B_OK); }
    static Result fail(std::string reason, status_t status = B_ERROR)
    {
        return Result(Kind::Fail, std::move(reason), status);
    }

    Kind kind() const { return fKind; }
    bool is_done() const { return fKind == Kind::Done; }
    bool is_wait() const { return fKind == Kind::Wait; }
    bool is_fail() const { return fKind == Kind::Fail; }
    // What it waits for, or why it failed; empty when done.
    const std::string& reason() const { return fReason; }
    // The kind of failure; B_OK unless it failed.
    status_t status() const { return fStatus; }

private:
    Result(Kind kind, std::string reason, status_t status)
        : fKind(kind), fReason(std::move(reason)), fStatus(status)
    {
    }

    Kind fKind;
    std::string fReason;
    status_t fStatus;
};

} // namespace kit

// The outcome of one attempt at a user's action: done; not possible yet, with what it waits
// for (the scripted user tries again when the screen changes); or impossible, with why.
#pragma once

#include <string>
#include <utility>

namespace kit {

class Result {
public:
    enum class Kind { Done, Wait, Fail };

    static Result done() { return Result(Kind::Done, ""); }
    static Result wait(std::string reason) { return Result(Kind::Wait, std::move(reason)); }
    static Result fail(std::string reason) { return Result(Kind::Fail, std::move(reason)); }

    Kind kind() const { return fKind; }
    bool is_done() const { return fKind == Kind::Done; }
    bool is_wait() const { return fKind == Kind::Wait; }
    bool is_fail() const { return fKind == Kind::Fail; }
    // What it waits for, or why it failed; empty when done.
    const std::string& reason() const { return fReason; }

private:
    Result(Kind kind, std::string reason) : fKind(kind), fReason(std::move(reason)) {}

    Kind fKind;
    std::string fReason;
};

} // namespace kit

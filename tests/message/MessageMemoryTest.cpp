// Messages when memory runs out. This program replaces the global operator new (and strdup)
// so that one chosen allocation fails; every operation is run with its first, second, third ...
// allocation failing until it runs through without meeting a failure. Each time it must either
// throw std::bad_alloc and leave what it was changing as the rule for the kits says, or complete
// with the right result: never go on quietly with part of its data.
#include <DataIO.h>
#include <Message.h>
#include <String.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "EntryAccess.h"

namespace {

// Allocations this thread may still make before one fails; negative: none fails.
thread_local long tAllocationsLeft = -1;
thread_local bool tFailed = false;

} // namespace

namespace {

bool fail_now()
{
    if (tAllocationsLeft >= 0 && tAllocationsLeft-- == 0) {
        tFailed = true;
        return true;
    }
    return false;
}

} // namespace

void* operator new(std::size_t size)
{
    if (fail_now())
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// The kits copy names with strdup; defined here, it takes the place of the C library's.
extern "C" char* strdup(const char* text) noexcept
{
    if (fail_now())
        return nullptr;
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr)
        memcpy(copy, text, size);
    return copy;
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

std::string flat(const BMessage& message)
{
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    EXPECT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    return bytes;
}

// Runs op with allocation n failing, for n = 0, 1, ... until op meets no failure; check gets
// whether op threw. An injected failure must come out of op as std::bad_alloc.
void with_each_failure(const std::function<void()>& op, const std::function<void(bool)>& check)
{
    for (long n = 0;; ++n) {
        ASSERT_LT(n, 100000) << "the operation never ran through";
        bool threw = false;
        tFailed = false;
        tAllocationsLeft = n;
        try {
            op();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        tAllocationsLeft = -1;
        bool failed = tFailed;
        EXPECT_EQ(threw, failed) << "allocation " << n
                                 << (failed ? " failed and the call went on" : " did not fail");
        check(threw);
        if (!failed)
            return;
    }
}

const char* const kNames[] = {"refs", "title", "winloc", "count", "a field with a long name"};

// Fields with several items each, strings too long to be held inside a string object.
BMessage sample()
{
    BMessage message('samp');
    for (int i = 0; i < 3; ++i) {
        std::string leaf = "a selected file with a long name " + std::to_string(i);
        entry_ref ref(3, 70 + i, leaf.c_str());
        kit::EntryAccess::dir_path(ref) = "/home/someone/a folder with a long name";
        message.AddRef("refs", &ref);
    }
    message.AddString("title", "a title longer than a short string holds");
    message.AddPoint("winloc", BPoint(-40, 310));
    for (int32 i = 0; i < 4; ++i)
        message.AddInt32("count", i);
    message.AddBool("a field with a long name", true);
    return message;
}

TEST(MessageMemory, CopiesAreWholeOrThrow)
{
    const BMessage source = sample();
    const std::string expected = flat(source);
    std::optional<BMessage> copy;
    with_each_failure([&] { copy.emplace(source); },
                      [&](bool threw) {
                          EXPECT_EQ(flat(source), expected);
                          if (!threw) {
                              EXPECT_EQ(flat(*copy), expected);
                          }
                          copy.reset();
                      });

    BMessage target('othr');
    target.AddString("kept", "what the target held before the assignment");
    const std::string before = flat(target);
    with_each_failure([&] { target = source; },
                      [&](bool threw) {
                          EXPECT_EQ(flat(target), threw ? before : expected);
                          target = BMessage('othr');
                          target.AddString("kept", "what the target held before the assignment");
                      });
}

// Adding changes nothing when it throws: no field without items, no field left out of the
// index (a second field of that name would make the message unreadable once flattened).
TEST(MessageMemory, AddingIsWholeOrNothing)
{
    entry_ref ref(9, 90, "another selected file with a long name");
    kit::EntryAccess::dir_path(ref) = "/home/someone/another folder with a long name";
    const std::string longText(100, 't');
    struct Case {
        const char* label;
        std::function<status_t(BMessage&)> add;
    };
    const Case cases[] = {
        {"new string field",
         [&](BMessage& m) { return m.AddString("new text", longText.c_str()); }},
        {"item of an existing field",
         [&](BMessage& m) { return m.AddString("title", BString(longText.c_str())); }},
        {"new ref field", [&](BMessage& m) { return m.AddRef("other refs", &ref); }},
        {"ref of an existing field", [&](BMessage& m) { return m.AddRef("refs", &ref); }},
        {"new point field", [](BMessage& m) { return m.AddPoint("where", BPoint(1, 2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BMessage message = sample();
        const std::string before = flat(message);
        BMessage expected = sample();
        ASSERT_EQ(c.add(expected), B_OK);
        status_t status = B_ERROR;
        with_each_failure([&] { status = c.add(message); },
                          [&](bool threw) {
                              const std::string now = flat(message);
                              if (threw) {
                                  EXPECT_EQ(now, before);
                                  return;
                              }
                              EXPECT_EQ(status, B_OK);
                              EXPECT_EQ(now, flat(expected));
                              BMessage reread;
                              EXPECT_EQ(reread.Unflatten(now.data(), now.size()), B_OK);
                          });
    }
}

// A read that throws keeps what was read before, like a read that meets damaged data: the
// first fields of the stored message, each whole.
TEST(MessageMemory, AnUnflattenThatThrowsKeepsWholeFieldsInOrder)
{
    const BMessage stored = sample();
    const std::string bytes = flat(stored);
    BMessage message;
    with_each_failure([&] { message.Unflatten(bytes.data(), bytes.size()); },
                      [&](bool threw) {
                          if (!threw) {
                              EXPECT_EQ(flat(message), bytes);
                              return;
                          }
                          bool missing = false;
                          for (const char* name : kNames) {
                              type_code type = 0, storedType = 0;
                              int32 count = 0, storedCount = 0;
                              bool has = message.GetInfo(name, &type, &count) == B_OK;
                              stored.GetInfo(name, &storedType, &storedCount);
                              EXPECT_FALSE(has && missing) << name << " after a missing field";
                              missing = missing || !has;
                              if (!has)
                                  continue;
                              EXPECT_EQ(type, storedType) << name;
                              ASSERT_EQ(count, storedCount) << name;
                              for (int32 i = 0; i < count; ++i) {
                                  const void *got = nullptr, *want = nullptr;
                                  ssize_t gotSize = 0, wantSize = 0;
                                  message.FindData(name, type, i, &got, &gotSize);
                                  stored.FindData(name, type, i, &want, &wantSize);
                                  EXPECT_EQ(std::string(static_cast<const char*>(got), gotSize),
                                            std::string(static_cast<const char*>(want), wantSize))
                                      << name << " " << i;
                              }
                          }
                      });
}

TEST(MessageMemory, LookupsAndWritesLeaveTheirTargetsWholeOrAsTheyWere)
{
    const BMessage message = sample();
    entry_ref ref(1, 2, "what the ref held before");
    kit::EntryAccess::dir_path(ref) = "/before";
    with_each_failure([&] { message.FindRef("refs", 2, &ref); },
                      [&](bool threw) {
                          if (threw) {
                              EXPECT_STREQ(ref.name, "what the ref held before");
                              EXPECT_EQ(kit::EntryAccess::dir_path(ref), "/before");
                              EXPECT_EQ(ref.directory, 2u);
                          } else {
                              EXPECT_STREQ(ref.name, "a selected file with a long name 2");
                              EXPECT_EQ(kit::EntryAccess::dir_path(ref),
                                        "/home/someone/a folder with a long name");
                              EXPECT_EQ(ref.directory, 72u);
                          }
                      });

    BMallocIO stream;
    ssize_t size = -1;
    status_t status = B_ERROR;
    with_each_failure(
        [&] { status = message.Flatten(&stream, &size); },
        [&](bool threw) {
            if (threw) {
                EXPECT_EQ(stream.BufferLength(), 0u);
                return;
            }
            EXPECT_EQ(status, B_OK);
            EXPECT_EQ(size, message.FlattenedSize());
            EXPECT_EQ(std::string(static_cast<const char*>(stream.Buffer()), stream.BufferLength()),
                      flat(message));
        });
}

} // namespace

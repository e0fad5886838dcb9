/*
 * Checks which status codes the two diagnostic routines can name. Each table row gives one status
 * to both routines and compares the captured standard output with the label plus each routine's
 * expected text. The rows cover codes that both name, three that only error_check names, and two
 * that neither does.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "status_diagnostics.h"

namespace {

TEST(Diagnostics, KnownStatusesAddTheirNameAndOthersNothing)
{
    struct Case {
        status_t status;
        const char* add_on; // what the fifteen-code routine writes after the label
        const char* window; // what the twelve-code routine writes
    };
    // The hex constants don't fit a signed 32-bit status, so they need the cast to be allowed
    // inside braces.
    const Case cases[] = {
        {B_OK, "B_OK \n", "B_OK \n"},
        {B_ERROR, "B_ERROR \n", "B_ERROR \n"},
        {B_ENTRY_NOT_FOUND, "B_ENTRY_NOT_FOUND \n", "B_ENTRY_NOT_FOUND \n"},
        {static_cast<status_t>(0x80006000), "B_FILE_ERROR \n", "B_FILE_ERROR \n"},
        {static_cast<status_t>(0x8000000F), "B_NOT_ALLOWED \n", "B_NOT_ALLOWED \n"},
        {static_cast<status_t>(0x80006007), "B_DEVICE_FULL \n", "B_DEVICE_FULL \n"},
        {static_cast<status_t>(0x80000000), "B_NO_MEMORY \n", "B_NO_MEMORY \n"},
        {static_cast<status_t>(0x80000005), "B_BAD_VALUE \n", "B_BAD_VALUE \n"},
        {static_cast<status_t>(0x8000000E), "B_BUSY \n", "B_BUSY \n"},
        {static_cast<status_t>(0x8000000D), "B_NO_INIT \n", "B_NO_INIT \n"},
        {static_cast<status_t>(0x80000002), "B_PERMISSION_DENIED \n", "B_PERMISSION_DENIED \n"},
        {static_cast<status_t>(0x80006002), "B_FILE_EXISTS \n", "B_FILE_EXISTS \n"},
        {static_cast<status_t>(0x80000003), "B_BAD_INDEX \n", ""},
        {static_cast<status_t>(0x80000004), "B_BAD_TYPE \n", ""},
        {static_cast<status_t>(0x80000007), "B_NAME_NOT_FOUND \n", ""},
        {B_IO_ERROR, "", ""},
        {5, "", ""},
    };
    // The bar is the second routine's label, so it separates the two outputs: 0x80000003 must give
    // "file.GetSize(&size)B_BAD_INDEX \n|".
    for (const Case& c : cases) {
        test::CaptureStdout out;
        error_check("file.GetSize(&size)", c.status);
        window_error_check("|", c.status);
        EXPECT_EQ(out.text(), std::string("file.GetSize(&size)") + c.add_on + "|" + c.window)
            << c.status;
    }
}

} // namespace

// Records written through the steps that the local families share point at
// the family's own line, not at the shared steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database/export_boundary.h"
#include "local/vtr_info.h"
#include "local/vtrurls.h"
#include "platform/quilmora/quilmora.h"
#include "tests/support/local_fixture.h"
#include "tests/support/record_lines.h"

namespace {

// Checks that a log record carries the source line of the code that made the logging call, not a
// line inside a helper. The first test runs a table of calls, clears the captured records before
// each one and hands what was logged to ExpectRecordLines with the case. The second works without
// the fixture: it throws, catches, and compares the line in the record with one computed from
// __LINE__.
class LocalRecordLinesTest : public LocalStoreTest {};

TEST_F(LocalRecordLinesTest, SharedStepsLogTheLineOfTheFamilysCall) {
    uint32_t status = 99;
    VTR_MISC_INFO misc{};
    // The entry and refusal cases make the same call: one null argument has to leave both an
    // "Entry." record and an error record, and both must point at the "call.Enter(" line.
    const RecordLineCase cases[] = {
        {"entry", [] { SetVTRUrl(1, nullptr); }, "SetVTRUrl", "local/vtrurls.cpp",
         LOG_LEVEL_INFO, "Entry.", "call.Enter("},
        {"refusal", [] { SetVTRUrl(1, nullptr); }, "SetVTRUrl", "local/vtrurls.cpp",
         LOG_LEVEL_ERROR, "NULL parameter received.", "call.Enter("},
        {"exit", [] { SetVTRUrl(1, "http://one.example/"); }, "SetVTRUrl", "local/vtrurls.cpp",
         LOG_LEVEL_INFO, "Exit.", "call.Finish("},
        {"abandon", [&] { GetVtrMiscInfo(&misc, &status); }, "GetVtrMiscInfo",
         "local/vtr_info.cpp", LOG_LEVEL_ERROR, "TABLE_NAME_VTR_MISC_INFO table not found.",
         "call.Abandon("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.Clear();
        c.call();
        ExpectRecordLines(logs.Records(), c);
    }
}

TEST(ExportBoundaryLineTest, TheRecordNamesTheLineOfTheHandler) {
    LogCapture logs;
    logs.Start();
    uint32_t status = 0;
    uint32_t withStatusLine = 0;
    uint32_t withoutStatusLine = 0;
    try {
        throw 7;
    } catch (...) {
        // __LINE__ is the line of this assignment, so adding 1 gives the line of the ExportFailed
        // call below. The two statements must stay on adjacent lines.
        withStatusLine = __LINE__ + 1;
        ExportFailed("SomeExport", ".\\unit.cpp", &status, MV_STATUS_STORE_ERROR);
    }
    try {
        throw 7;
    } catch (...) {
        withoutStatusLine = __LINE__ + 1;
        ExportFailed("OtherExport", ".\\unit.cpp");
    }
    const auto& records = logs.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].line, withStatusLine);
    EXPECT_EQ(records[1].line, withoutStatusLine);
    logs.Stop();
}

}  // namespace

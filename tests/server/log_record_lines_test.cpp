// Records written through the steps that the server families share point
// at the family's own line, not at the shared steps.
#include <functional>
#include <string>

#include "platform/pelmor/pelmor_control.h"
#include "server/pm_server_registration.h"
#include "server/report_queue.h"
#include "tests/server/pm_server_fixture.h"
#include "tests/support/record_lines.h"

namespace {

// Checks that a log record written inside a shared helper names the source line of the function
// that called the helper. Each case runs an export in a way that produces one kind of record, and
// ExpectRecordLines then compares the captured records with the expected function, file, level,
// text and a piece of the source line. Several cases change the database or the key for one call
// and put it back before they return, so the cases that follow find normal conditions.
class ServerRecordLinesTest : public PmServerTest {};

TEST_F(ServerRecordLinesTest, SharedStepsLogTheLineOfTheFamilysCall) {
    uint32_t status = 99;
    RPT_PROC_TASK task{};
    const std::string guid = "g-1";
    const std::string anchor = "anchor";
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(guid, "one");
    const RecordLineCase cases[] = {
        {"entry", [&] { GetNextRptProcTaskForClient(nullptr, &task, &status); },
         "GetNextRptProcTaskForClient", "server/report_queue.cpp", LOG_LEVEL_INFO, "Called...",
         "ServerCall::Enter("},
        {"refusal", [&] { GetNextRptProcTaskForClient(nullptr, &task, &status); },
         "GetNextRptProcTaskForClient", "server/report_queue.cpp", LOG_LEVEL_ERROR,
         "Invalid input to function.", "call.Refuse("},
        {"open failure",
         [&] {
             PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
             UpdatePMServerAnchor(&guid, &anchor, &status);
         },
         "UpdatePMServerAnchor", "server/pm_server_registration.cpp", LOG_LEVEL_ERROR,
         "DBOpenMySQLDatabase failed.", "call.Open("},
        {"statement failure",
         [&] {
             // The hidden table makes the statement fail after the connection has been opened,
             // which separates this case from the open failure above.
             HideTable("pm_server_info");
             AddPMSValidations(guid, "one", &status);
             RestoreTable();
         },
         "AddPMSValidations", "server/pm_server_registration.cpp", LOG_LEVEL_ERROR,
         "MySQL Exception: ", "call.StatementFailed("},
        {"success", [&] { AddPMSValidations(guid, "one", &status); }, "AddPMSValidations",
         "server/pm_server_registration.cpp", LOG_LEVEL_ERROR, "Exit.", "call.Succeeded("},
        {"no proxy-password key",
         [&] {
             PelmorSetProxyPasswordKey(nullptr);
             AddAdmnPMServer(&server, &status);
             // Put back at once, because the next case must get past loading the key to reach its
             // failing statement.
             PelmorSetProxyPasswordKey(kKey);
         },
         "AddAdmnPMServer", "server/pm_server_registration.cpp", LOG_LEVEL_ERROR,
         "Proxy password key is not set", "LoadProxyPasswordKey("},
        {"failed statement holding the key",
         [&] {
             HideTable("pm_server_info");
             // The expected function is UpdateSettingsForPMServer and not the export called here,
             // as that is where the failing statement is reported.
             UpdateAdmnPMSettings(guid, &server.settings, &server.schedule, 0, &status, nullptr);
             RestoreTable();
         },
         "UpdateSettingsForPMServer", "server/pm_server_registration.cpp", LOG_LEVEL_ERROR,
         "MySQL Exception: ", "SecretStatementError("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, records of an earlier case could satisfy or spoil the check. The first two
        // cases make the same call and look for different records of it.
        logs.Clear();
        c.call();
        ExpectRecordLines(logs.Records(), c);
    }
}

}  // namespace

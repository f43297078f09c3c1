// Patch-management options in their one-row tables of the test server.
#include <string>

#include <mysql++/mysql++.h>

#include "platform/pelmor/pelmor_control.h"
#include "platform/quilmora/quilmora.h"
#include "server/pm_options.h"
#include "tests/support/server_fixture.h"

namespace {

// 0x5A is 90, a value that no row in the getter cases yields (they give 1, 44 and 0), so finding
// it afterwards shows that the getter left the record alone.
constexpr uint8_t kUntouched = 0x5A;

class PmOptionsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be tested for here before the tables are touched.
        if (IsSkipped() || HasFailure()) return;
        Truncate({"pm_patch_scan_settings", "pm_patch_od_install_settings"});
    }
    void TearDown() override {
        EXPECT_TRUE(logs.AllFrom(".\\morvelan.cpp"));
        ServerTest::TearDown();
    }
    // Puts a ';' after each mode, so two rows of 3 give "3;3;" and an empty table gives "". The
    // query has no order by, so only rows with equal values can be compared reliably.
    std::string StoredScanModes() {
        std::string modes;
        for (const auto& row : Rows("select scan_mode from pm_patch_scan_settings;")) {
            modes += row[0] + ";";
        }
        return modes;
    }
};

// Adapts the getter to the common signature of kGetters. The field is copied back after a failure
// too, so a record the getter did not fill returns the value it was seeded with.
uint8_t ReadScanNow(uint8_t* value, uint32_t* status) {
    PM_SCAN_NOW_SETTINGS settings{*value};
    const uint8_t ok = GetPatchScanNowSettings(&settings, status);
    *value = settings.scan_mode;
    return ok;
}

uint8_t ReadOdInstall(uint8_t* value, uint32_t* status) {
    PM_OD_INSTALL_SETTINGS settings{*value};
    const uint8_t ok = GetPatchODInstallSettings(&settings, status);
    *value = settings.auto_restart;
    return ok;
}

// Pairs each getter's name, as it appears in the log, with the table that the test empties, fills
// and expects in the logged query.
const struct {
    const char* function;
    const char* table;
    uint8_t (*read)(uint8_t*, uint32_t*);
} kGetters[] = {
    {"GetPatchScanNowSettings", "pm_patch_scan_settings", ReadScanNow},
    {"GetPatchODInstallSettings", "pm_patch_od_install_settings", ReadOdInstall},
};

TEST_F(PmOptionsTest, GettersNeedExactlyOneRowAndKeepTheLowByte) {
    // The status is 0 for exactly one row and 1 for none or two. 300 is 256 + 44, so its low byte,
    // 44, is what comes back.
    const struct {
        const char* rows;  // values to insert, empty for none
        uint8_t ok;
        uint32_t status;
        uint8_t value;
    } cases[] = {
        {"", 0, 1, kUntouched},    {"(1)", 1, 0, 1},        {"(300)", 1, 0, 44},
        {"(0)", 1, 0, 0},          {"(1), (2)", 0, 1, kUntouched},
    };
    for (const auto& getter : kGetters) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(getter.function) + " rows " + c.rows);
            Truncate({getter.table});
            // With no rows the insert is skipped, since "values" with nothing after it is a syntax
            // error.
            if (*c.rows != '\0') Exec(std::string("insert into ") + getter.table + " values " + c.rows);
            // Without this, messages from the previous case of the same getter could satisfy the
            // log checks.
            logs.Clear();
            uint8_t value = kUntouched;
            // No case expects 2, so the getter has to write the status on success and on failure
            // alike.
            uint32_t status = 2;
            EXPECT_EQ(getter.read(&value, &status), c.ok);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(value, c.value);
            EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, getter.function,
                                      std::string("Query => (select * from ") + getter.table + ";)"));
            EXPECT_TRUE(logs.Contains(c.ok ? LOG_LEVEL_INFO : LOG_LEVEL_ERROR, getter.function,
                                      c.ok ? "Success." : "invalid record Found, so returning."));
        }
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmOptionsTest, SetterWritesEveryRowAndFailsOnAnEmptyTable) {
    PM_SCAN_NOW_SETTINGS settings{7};
    uint32_t status = 0;
    EXPECT_FALSE(SetPatchScanNowSettings(&settings, &status)) << "nothing to store it in";
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetPatchScanNowSettings",
                              "invalid record Found, so returning."));
    // The setter only updates: a failed call must not have inserted the row that was missing.
    EXPECT_EQ(StoredScanModes(), "");

    Exec("insert into pm_patch_scan_settings values (0);");
    settings.scan_mode = 255;
    EXPECT_TRUE(SetPatchScanNowSettings(&settings, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(StoredScanModes(), "255;");
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "SetPatchScanNowSettings",
                              "Query = Update pm_patch_scan_settings set scan_mode = 255;"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "SetPatchScanNowSettings", "Exit."));
    // By default MySQL reports no affected rows when an update stores the value already there, so
    // that count alone cannot tell this case from an empty table.
    EXPECT_TRUE(SetPatchScanNowSettings(&settings, &status)) << "the value stored already";
    EXPECT_EQ(status, 0u);

    // Starts at 0 so that the 255 can only have come from the table.
    PM_SCAN_NOW_SETTINGS read{0};
    EXPECT_TRUE(GetPatchScanNowSettings(&read, &status));
    EXPECT_EQ(read.scan_mode, 255);

    // The setter's statement has no where clause, so 255 and 9 both become 3. Two rows are an
    // error only for the getters.
    Exec("insert into pm_patch_scan_settings values (9);");
    settings.scan_mode = 3;
    EXPECT_TRUE(SetPatchScanNowSettings(&settings, &status));
    EXPECT_EQ(StoredScanModes(), "3;3;");
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmOptionsTest, NullRecordOpenFailureAndServerErrors) {
    const struct {
        const char* function;
        uint8_t (*call)(bool withRecord, uint32_t*);
    } functions[] = {
        {"GetPatchScanNowSettings",
         [](bool with, uint32_t* s) {
             PM_SCAN_NOW_SETTINGS r{0};
             return GetPatchScanNowSettings(with ? &r : nullptr, s);
         }},
        {"GetPatchODInstallSettings",
         [](bool with, uint32_t* s) {
             PM_OD_INSTALL_SETTINGS r{0};
             return GetPatchODInstallSettings(with ? &r : nullptr, s);
         }},
        {"SetPatchScanNowSettings",
         [](bool with, uint32_t* s) {
             const PM_SCAN_NOW_SETTINGS r{1};
             return SetPatchScanNowSettings(with ? &r : nullptr, s);
         }},
    };
    Exec("insert into pm_patch_scan_settings values (1); insert into pm_patch_od_install_settings "
         "values (1);");
    for (const auto& f : functions) {
        SCOPED_TRACE(f.function);
        // Restarts the counts so that the zero below covers just the call with the null record,
        // which must be refused before a connection is opened.
        PelmorResetCounters();
        uint32_t status = 0;
        EXPECT_FALSE(f.call(false, &status));
        EXPECT_EQ(status, 3u);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, f.function, "Invalid input to function."));
        EXPECT_EQ(PelmorOpenCount(), 0u);

        PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
        EXPECT_FALSE(f.call(true, &status));
        EXPECT_EQ(status, 11u);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, f.function, "DBOpenMySQLDatabase failed."));
    }

    // The connection now opens but the statement fails on the server, which is reported as 10
    // instead of the 11 of a failed open.
    Exec("drop table pm_patch_scan_settings; drop table pm_patch_od_install_settings;");
    for (const auto& f : functions) {
        SCOPED_TRACE(f.function);
        logs.Clear();
        uint32_t status = 0;
        EXPECT_FALSE(f.call(true, &status));
        EXPECT_EQ(status, 10u);
        EXPECT_TRUE(logs.AnyTextContains("MySQL Exception: "));
    }
    // Covers everything since the last reset: the setter's failed open and the three calls that
    // ended in an exception must leave no connection open.
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

}  // namespace

// Event-notification accounting through admin setting type 17: the stored
// machine name, the matching rule by event id, the insert-or-update of a
// record, the purge by age, and the checks and failures of the dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "local/evntfacc.h"
#include "platform/quilmora/quilmora.h"
#include "server/admin_settings.h"
#include "tests/support/local_fixture.h"
#include "tests/support/processes.h"

namespace {

constexpr uint32_t kUnwritten = 0xA5A5A5A5u;
constexpr int32_t kType = kEvtNotifAccountSettingType;

struct Texts {
    std::string virus;
    std::string ip;
    std::string mac;
};

template <size_t N>
void Put(char (&member)[N], const std::string& text) {
    std::memset(member, 0, N);
    std::memcpy(member, text.data(), std::min(text.size(), N));
}

// The machine-name members may sit at odd addresses: copied bytewise only.
void PutName(void* member, const std::u16string& text) {
    std::memset(member, 0, kEvtMachineNameUnits * sizeof(char16_t));
    std::memcpy(member, text.data(),
                std::min<size_t>(text.size(), kEvtMachineNameUnits) * sizeof(char16_t));
}

std::u16string NameOf(const EVT_NOTIF_ACCOUNT_INFO& record) {
    char16_t units[kEvtMachineNameUnits + 1] = {};
    std::memcpy(units, record.MachineName, sizeof record.MachineName);
    return units;
}

EVT_NOTIF_ACCOUNT_FILTER Filter(const std::string& machine, uint16_t eventId, const Texts& texts) {
    EVT_NOTIF_ACCOUNT_FILTER filter{};
    PutName(filter.wszMachineName, ToUtf16(machine));
    Put(filter.szVirusName, texts.virus);
    Put(filter.szIPAddress, texts.ip);
    Put(filter.szMACAddress, texts.mac);
    filter.wEventID = eventId;
    return filter;
}

EVT_NOTIF_ACCOUNT_INFO Record(const std::string& machine, uint16_t eventId, const Texts& texts,
                              int64_t emailTime = 100, int64_t smsTime = 200,
                              const std::string& guid = "{guid}") {
    EVT_NOTIF_ACCOUNT_INFO record{};
    PutName(record.MachineName, ToUtf16(machine));
    record.EventID = eventId;
    Put(record.Guid, guid);
    record.LastEmailTime = emailTime;
    record.LastSmsTime = smsTime;
    Put(record.MACAddress, texts.mac);
    Put(record.IPAddress, texts.ip);
    Put(record.VirusName, texts.virus);
    return record;
}

class EvtNotifAccountingTest : public LocalStoreTest {
protected:
    bool Write(EVT_NOTIF_ACCOUNT_INFO record, uint32_t& status) {
        status = kUnwritten;
        return SetTQAdminSetting(kType, 0, &record, 0, &status);
    }
    void Write(const EVT_NOTIF_ACCOUNT_INFO& record) {
        uint32_t status = 0;
        ASSERT_TRUE(Write(record, status));
        ASSERT_EQ(status, 0u);
    }
    // Reads through the dispatch into found; false when nothing was read.
    bool Read(const EVT_NOTIF_ACCOUNT_FILTER& filter, EVT_NOTIF_ACCOUNT_INFO& found,
              uint32_t& status) {
        void* out = nullptr;
        status = kUnwritten;
        if (!GetTQAdminSetting(kType, reinterpret_cast<uintptr_t>(&filter), 0, &out, &status)) {
            EXPECT_EQ(out, nullptr);
            return false;
        }
        std::memcpy(&found, out, sizeof found);
        uint32_t freeStatus = kUnwritten;
        EXPECT_TRUE(FreeTQAdminSetting(kType, 0, out, &freeStatus));
        EXPECT_EQ(freeStatus, 0u);
        return true;
    }
    bool Found(const EVT_NOTIF_ACCOUNT_FILTER& filter) {
        EVT_NOTIF_ACCOUNT_INFO found{};
        uint32_t status = 0;
        return Read(filter, found, status);
    }
    std::vector<std::string> Rows(const std::string& columns) {
        return QueryRaw("select " + columns + " from EvtNotifAccounting order by rowid");
    }
};

TEST_F(EvtNotifAccountingTest, RecordRoundTripsAndTheNameIsStoredUpperCased) {
    Write(Record("ab", 7, {"virus", "10.0.0.1", "00-11"}, 1700000000, -5, "{0F}"));
    // "AB" as UTF-16LE 41 00 42 00 in its text form with offset 0x01.
    EXPECT_EQ(Rows("hex(MachineName)"), std::vector<std::string>{"0140FF41FF"});

    EVT_NOTIF_ACCOUNT_INFO found{};
    uint32_t status = 0;
    ASSERT_TRUE(Read(Filter("aB", 7, {}), found, status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(NameOf(found), u"aB") << "the name as the filter holds it";
    EXPECT_EQ(uint16_t{found.EventID}, 7);
    EXPECT_STREQ(found.Guid, "{0F}");
    EXPECT_EQ(int64_t{found.LastEmailTime}, 1700000000);
    EXPECT_EQ(int64_t{found.LastSmsTime}, -5);
    EXPECT_STREQ(found.MACAddress, "00-11");
    EXPECT_STREQ(found.IPAddress, "10.0.0.1");
    EXPECT_STREQ(found.VirusName, "virus");
}

TEST_F(EvtNotifAccountingTest, MatchingRuleDependsOnTheEventId) {
    const struct {
        const char* name;
        uint16_t eventId;
        std::string storedMachine;
        Texts stored;
        std::string queryMachine;
        Texts query;
        bool matches;
    } cases[] = {
        {"5: virus name, any case",
         5,
         "host",
         {"EICAR", "", ""},
         "host",
         {"eicar", "x", "y"},
         true},
        {"5: other virus", 5, "host", {"EICAR", "", ""}, "host", {"other", "", ""}, false},
        {"6: virus name", 6, "host", {"Worm", "", ""}, "host", {"WORM", "", ""}, true},
        {"23: other virus", 23, "host", {"Worm", "", ""}, "host", {"Worm2", "", ""}, false},
        {"9: address, any case",
         9,
         "host",
         {"", "FE80::A", "AA-BB"},
         "host",
         {"v", "fe80::a", "aa-bb"},
         true},
        {"9: other MAC",
         9,
         "host",
         {"", "fe80::a", "AA-BB"},
         "host",
         {"", "fe80::a", "AA-BC"},
         false},
        {"9: other IP",
         9,
         "host",
         {"", "10.0.0.1", "AA-BB"},
         "host",
         {"", "10.0.0.2", "AA-BB"},
         false},
        {"7: texts ignored", 7, "host", {"a", "b", "c"}, "host", {"x", "y", "z"}, true},
        {"7: name, any case", 7, "host", {}, "HOST", {}, true},
        {"7: other machine", 7, "host", {}, "host2", {}, false},
        {"only a to z change case", 7, "h\xc3\xb6st", {}, "H\xc3\x96ST", {}, false},
    };
    for (const auto& c : cases) {
        ExecRaw("drop table if exists EvtNotifAccounting;");
        Write(Record(c.storedMachine, c.eventId, c.stored));
        EXPECT_EQ(Found(Filter(c.queryMachine, c.eventId, c.query)), c.matches) << c.name;
        EXPECT_FALSE(Found(Filter(c.queryMachine, c.eventId + 1, c.query))) << c.name;
        // A write of the queried values updates the stored row when they match.
        Write(Record(c.queryMachine, c.eventId, c.query, 300, 400));
        EXPECT_EQ(Rows("count(*)"), std::vector<std::string>{c.matches ? "1" : "2"}) << c.name;
        EXPECT_EQ(Rows("LastEmailTime").back(), "300") << c.name;
    }
}

TEST_F(EvtNotifAccountingTest, UpdateStoresTheRecordsLetterCase) {
    Write(Record("host", 5, {"EICAR", "", ""}, 1, 1));
    Write(Record("host", 5, {"eicar", "", ""}, 2, 3));
    EXPECT_EQ(Rows("VirusName || ' ' || LastEmailTime || ' ' || LastSmsTime"),
              std::vector<std::string>{"eicar 2 3"});

    // The count and the update of event 9 use one rule: an IP address that
    // differs in letter case updates the row instead of storing nothing.
    Write(Record("host", 9, {"", "FE80::A", "AA-BB"}, 1, 1));
    uint32_t status = 0;
    ASSERT_TRUE(Write(Record("host", 9, {"", "fe80::a", "aa-bb"}, 5, 6), status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(QueryRaw("select IPAddress || ' ' || MACAddress || ' ' || LastEmailTime from "
                       "EvtNotifAccounting where EventID = 9"),
              std::vector<std::string>{"fe80::a aa-bb 5"});
}

TEST_F(EvtNotifAccountingTest, EveryDuplicateRowIsUpdatedAndTheFirstIsRead) {
    Write(Record("host", 7, {}, 1, 1, "{first}"));
    ExecRaw(
        "insert into EvtNotifAccounting select * from EvtNotifAccounting;"
        "update EvtNotifAccounting set Guid = '{second}' where rowid = 2;");
    EVT_NOTIF_ACCOUNT_INFO found{};
    uint32_t status = 0;
    ASSERT_TRUE(Read(Filter("host", 7, {}), found, status));
    EXPECT_STREQ(found.Guid, "{first}");

    Write(Record("host", 7, {}, 9, 9, "{new}"));
    EXPECT_EQ(Rows("Guid || LastEmailTime"), (std::vector<std::string>{"{new}9", "{new}9"}));
}

TEST_F(EvtNotifAccountingTest, ConcurrentFirstWritesLeaveOneRow) {
    constexpr int kProcesses = 6;
    ExecRaw(
        "create table EvtNotifAccounting (MachineName blob, EventID integer, Guid "
        "varchar(50), LastEmailTime integer, LastSmsTime integer, MACAddress varchar(50), "
        "IPAddress varchar(50), VirusName varchar(50) );");
    int failures = RunInProcesses(kProcesses, [](int process) {
        EVT_NOTIF_ACCOUNT_INFO record = Record("host", 5, {"EICAR", "", ""}, process, process);
        uint32_t status = kUnwritten;
        return SetTQAdminSetting(kType, 0, &record, 0, &status) && status == 0;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Rows("count(*)"), std::vector<std::string>{"1"});
}

TEST_F(EvtNotifAccountingTest, FixedSizeTextsAreReadAndCopiedWithinTheirSize) {
    EVT_NOTIF_ACCOUNT_INFO record = Record("host", 7, {});
    PutName(record.MachineName, std::u16string(kEvtMachineNameUnits, u'm'));  // no NUL
    std::memset(record.Guid, 'g', sizeof record.Guid);
    Write(record);
    EXPECT_EQ(Rows("Guid"), std::vector<std::string>{std::string(50, 'g')});

    EVT_NOTIF_ACCOUNT_FILTER filter = Filter("", 7, {});
    PutName(filter.wszMachineName, std::u16string(kEvtMachineNameUnits, u'M'));
    ExecRaw("update EvtNotifAccounting set VirusName = '" + std::string(80, 'v') + "';");
    EVT_NOTIF_ACCOUNT_INFO found{};
    uint32_t status = 0;
    ASSERT_TRUE(Read(filter, found, status)) << "the same 259 units, upper-cased";
    EXPECT_EQ(NameOf(found), std::u16string(259, u'M'));
    EXPECT_EQ(std::string(found.Guid), std::string(49, 'g'));
    EXPECT_EQ(std::string(found.VirusName), std::string(49, 'v'));
}

TEST_F(EvtNotifAccountingTest, EmptyMachineNameIsStoredAsTheTextOfNoBytes) {
    EVT_NOTIF_ACCOUNT_INFO record = Record("", 7, {});
    uint32_t status = kUnwritten;
    ASSERT_TRUE(SetEvtNotifAccountInfo(&record, &status));
    EXPECT_EQ(Rows("MachineName"), std::vector<std::string>{"x"});
}

TEST_F(EvtNotifAccountingTest, ReadOfAFreshFileCreatesTheTableAndFindsNothing) {
    uint32_t status = 0;
    EVT_NOTIF_ACCOUNT_INFO found{};
    EXPECT_FALSE(Read(Filter("host", 7, {}), found, status));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "GetEvtNotifAccountInfo", "No Records Found in table."));
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "GetTQAdminSetting", "GetEvtNotifAccountInfo() failed"));
    EXPECT_EQ(QueryRaw("select name from sqlite_master where name = 'EvtNotifAccounting'").size(),
              1u);
}

TEST_F(EvtNotifAccountingTest, DispatchRefusesBadType17Arguments) {
    EVT_NOTIF_ACCOUNT_FILTER valid = Filter("host", 9, {"", "1.2.3.4", "AA"});
    EVT_NOTIF_ACCOUNT_FILTER noName = Filter("", 7, {});
    EVT_NOTIF_ACCOUNT_FILTER noMac = Filter("host", 9, {"v", "1.2.3.4", ""});
    EVT_NOTIF_ACCOUNT_FILTER noIp = Filter("host", 9, {"v", "", "AA"});
    auto address = [](const EVT_NOTIF_ACCOUNT_FILTER& f) {
        return reinterpret_cast<uintptr_t>(&f);
    };
    void* out = nullptr;
    const struct {
        const char* name;
        uintptr_t filter;
        void** out;
        const char* message;
    } cases[] = {
        {"null out", address(valid), nullptr, "Invalid input to function."},
        {"null filter", 0, &out, "Invalid input to function (NULL == pcFilter)."},
        {"empty name", address(noName), &out,
         "Invalid input to function(wszMachineName is empty)."},
        {"9, no MAC", address(noMac), &out,
         "Invalid input to function(IP or MAC address is empty)."},
        {"9, no IP", address(noIp), &out, "Invalid input to function(IP or MAC address is empty)."},
    };
    for (const auto& c : cases) {
        uint32_t status = kUnwritten;
        EXPECT_FALSE(GetTQAdminSetting(kType, c.filter, 0, c.out, &status)) << c.name;
        EXPECT_EQ(status, 3u) << c.name;
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetTQAdminSetting", c.message)) << c.name;
    }
    for (uint16_t eventId : {5, 6, 23}) {
        EVT_NOTIF_ACCOUNT_FILTER noVirus = Filter("host", eventId, {"", "1.2.3.4", "AA"});
        uint32_t status = kUnwritten;
        EXPECT_FALSE(GetTQAdminSetting(kType, address(noVirus), 0, &out, &status)) << eventId;
        EXPECT_EQ(status, 3u) << eventId;
    }
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetTQAdminSetting",
                              "Invalid input to function(szVirusName is empty)."));
    EXPECT_FALSE(DatabaseFileExists()) << "refused before the file is opened";

    uint32_t status = kUnwritten;
    EXPECT_FALSE(SetTQAdminSetting(kType, 0, nullptr, 2, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "SetTQAdminSetting", "SetEvtNotifAccountInfo() failed."));
    status = kUnwritten;
    EXPECT_FALSE(FreeTQAdminSetting(kType, 0, nullptr, &status));
    EXPECT_EQ(status, 3u);

    EXPECT_FALSE(Found(Filter("host", 7, {}))) << "event 7 needs only the machine name";
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "GetEvtNotifAccountInfo", "No Records Found in table."));
}

TEST_F(EvtNotifAccountingTest, FailedWriteLeavesStatus2AndRollsBack) {
    Write(Record("host", 7, {}, 1, 1));
    ExecRaw(
        "create trigger refuse before update on EvtNotifAccounting "
        "begin select raise(abort, 'refused'); end;");
    uint32_t status = 0;
    EXPECT_FALSE(Write(Record("host", 7, {}, 2, 2), status));
    EXPECT_EQ(status, 2u);
    EXPECT_TRUE(logs.AnyTextContains("(Error => SQLITE_CONSTRAINT"));
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "SetTQAdminSetting", "SetEvtNotifAccountInfo() failed."));
    ExecRaw("drop trigger refuse;");
    EXPECT_EQ(Rows("LastEmailTime"), std::vector<std::string>{"1"});
    Write(Record("host", 7, {}, 3, 3));
    EXPECT_EQ(Rows("LastEmailTime"), std::vector<std::string>{"3"}) << "transaction left open";
}

TEST_F(EvtNotifAccountingTest, FailedReadOfARowReportsStatus11) {
    // A table of another writer without the Guid column: the row is found,
    // reading it fails, and the record allocated for it is released.
    Write(Record("host", 7, {}));
    ExecRaw(
        "create table copy as select MachineName, EventID from EvtNotifAccounting;"
        "drop table EvtNotifAccounting; alter table copy rename to EvtNotifAccounting;");
    EVT_NOTIF_ACCOUNT_INFO found{};
    uint32_t status = 0;
    EXPECT_FALSE(Read(Filter("host", 7, {}), found, status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.AnyTextContains("Exec Query Failed (Err = CPPSQLITE_ERROR[1000]"));
}

class EvtPurgeTest : public EvtNotifAccountingTest {
protected:
    // A row whose times are the given numbers of hours (plus a minute) ago.
    void InsertAged(const std::string& name, int emailHours, int smsHours) {
        ExecRaw(
            "insert into EvtNotifAccounting (MachineName, EventID, LastEmailTime, LastSmsTime) "
            "values ('" +
            name + "', 1, strftime('%s', 'now', '-" + std::to_string(emailHours) +
            " hours', '-1 minute'), strftime('%s', 'now', '-" + std::to_string(smsHours) +
            " hours', '-1 minute'));");
    }
};

TEST_F(EvtPurgeTest, DeletesOnlyRowsWithBothTimesOlder) {
    Write(Record("host", 7, {}));
    ExecRaw("delete from EvtNotifAccounting;");
    InsertAged("both-old", 24, 48);
    InsertAged("email-new", 0, 48);
    InsertAged("sms-new", 48, 0);
    InsertAged("both-new", 0, 0);
    InsertAged("at-limit", 23, 23);
    uint32_t status = kUnwritten;
    ASSERT_TRUE(DeleteOldEvtAccountRecord(24, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Rows("MachineName"),
              (std::vector<std::string>{"email-new", "sms-new", "both-new", "at-limit"}));
}

TEST_F(EvtPurgeTest, RefusesHoursBelowOneAndLeavesAMissingTableAlone) {
    for (int32_t hours : {0, -1}) {
        uint32_t status = kUnwritten;
        EXPECT_FALSE(DeleteOldEvtAccountRecord(hours, &status)) << hours;
        EXPECT_EQ(status, 3u) << hours;
    }
    uint32_t status = kUnwritten;
    EXPECT_TRUE(DeleteOldEvtAccountRecord(1, &status));
    EXPECT_EQ(status, kUnwritten);
    EXPECT_TRUE(
        QueryRaw("select name from sqlite_master where name = 'EvtNotifAccounting'").empty());
}

}  // namespace

#include "local/evntfacc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwctype>
#include <memory>
#include <new>
#include <string>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/encoded_blob.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/fixed_text.h"
#include "local/local_call.h"

namespace {

constexpr char kSourceUnit[] = ".\\evntfacc.cpp";
constexpr char kGetName[] = "GetEvtNotifAccountInfo";
constexpr char kSetName[] = "SetEvtNotifAccountInfo";
constexpr char kFreeName[] = "FreeEvtNotifAccountInfo";
constexpr char kPurgeName[] = "DeleteOldEvtAccountRecord";
constexpr char kTableName[] = "EvtNotifAccounting";
constexpr char kCreateTable[] =
    "create table IF NOT EXISTS EvtNotifAccounting (MachineName blob, EventID integer, Guid "
    "varchar(50), LastEmailTime integer, LastSmsTime integer, MACAddress varchar(50), IPAddress "
    "varchar(50), VirusName varchar(50) );";
constexpr char kSelectRow[] = "select * from EvtNotifAccounting where %s;";
constexpr char kCountRows[] = "select count(*) from EvtNotifAccounting where %s;";
// Inserts only while no row matches, so that a writer that inserted the row
// since the count does not leave a second one.
constexpr char kInsertRow[] =
    "insert into EvtNotifAccounting select %Q, %d, %Q, %lld, %lld, %Q, %Q, %Q where not exists "
    "(select 1 from EvtNotifAccounting where %s);";
constexpr char kUpdateRows[] =
    "update EvtNotifAccounting set Guid = %Q, LastEmailTime = %lld, LastSmsTime = %lld, "
    "MACAddress = %Q, IPAddress = %Q, VirusName = %Q where %s;";
constexpr char kHasTable[] =
    "select count(*) from sqlite_master where type = 'table' and name = 'EvtNotifAccounting' "
    "COLLATE NOCASE";
constexpr char kDeleteOld[] =
    "delete from EvtNotifAccounting where LastEmailTime < strftime('%%s', 'now', '-%d hours') "
    "and LastSmsTime < strftime('%%s', 'now', '-%d hours'); ";

// Which texts besides machine name and event id a row must match.
enum class MatchRule { NameAndId, VirusName, Address };

MatchRule RuleFor(uint16_t eventId) {
    switch (eventId) {
        case 5:
        case 6:
        case 23:
            return MatchRule::VirusName;
        case 9:
            return MatchRule::Address;
        default:
            return MatchRule::NameAndId;
    }
}

// What identifies one accounting row.
struct AccountKey {
    std::string machineName;  // encoded
    uint16_t eventId;
    std::string virusName;
    std::string ipAddress;
    std::string macAddress;
};

using MachineName = std::array<char16_t, kEvtMachineNameUnits>;

// The machine name member of a packed record, which may sit at an odd
// address and is therefore only copied bytewise: at most 259 units, the
// rest NUL.
MachineName MachineNameOf(const void* member) {
    MachineName name{};
    std::memcpy(name.data(), member, sizeof(char16_t) * (kEvtMachineNameUnits - 1));
    std::fill(std::find(name.begin(), name.end(), u'\0'), name.end(), u'\0');
    return name;
}

// The upper-cased machine name's UTF-16LE units, without the terminator,
// in their stored text form.
std::string EncodeMachineName(const void* member) {
    MachineName upper = MachineNameOf(member);
    size_t units = 0;
    for (; upper[units] != u'\0'; ++units) {
        upper[units] = static_cast<char16_t>(std::towupper(static_cast<wint_t>(upper[units])));
    }
    EncodedBlob blob;
    unsigned char* bytes = blob.ReserveRaw(static_cast<int>(units * 2));
    for (size_t unit = 0; unit < units; ++unit) {
        bytes[2 * unit] = static_cast<unsigned char>(upper[unit] & 0xFF);
        bytes[2 * unit + 1] = static_cast<unsigned char>(upper[unit] >> 8);
    }
    return blob.EncodedText();
}

const char* FormatWhere(SqlFormatBuffer& sql, const AccountKey& key) {
    const int eventId = key.eventId;
    switch (RuleFor(key.eventId)) {
        case MatchRule::VirusName:
            return sql.Format("MachineName = %Q and VirusName = %Q COLLATE NOCASE and EventID = %d",
                              key.machineName.c_str(), key.virusName.c_str(), eventId);
        case MatchRule::Address:
            return sql.Format(
                "MachineName = %Q and IPAddress = %Q COLLATE NOCASE and MACAddress = %Q COLLATE "
                "NOCASE and EventID = %d",
                key.machineName.c_str(), key.ipAddress.c_str(), key.macAddress.c_str(), eventId);
        case MatchRule::NameAndId:
            break;
    }
    return sql.Format("MachineName = %Q and EventID = %d", key.machineName.c_str(), eventId);
}

// The where clause of the key's rule, used alike by the read, the count and
// the update.
const char* WhereClause(SqlFormatBuffer& sql, const AccountKey& key) {
    const char* clause = FormatWhere(sql, key);
    if (clause == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot allocate memory");
    return clause;
}

AccountKey KeyOf(const EVT_NOTIF_ACCOUNT_FILTER& filter) {
    return {EncodeMachineName(filter.wszMachineName), filter.wEventID, TextOf(filter.szVirusName),
            TextOf(filter.szIPAddress), TextOf(filter.szMACAddress)};
}

AccountKey KeyOf(const EVT_NOTIF_ACCOUNT_INFO& record) {
    return {EncodeMachineName(record.MachineName), record.EventID, TextOf(record.VirusName),
            TextOf(record.IPAddress), TextOf(record.MACAddress)};
}

// The first matching row as a new record, or null when none matches.
std::unique_ptr<EVT_NOTIF_ACCOUNT_INFO> ReadRecord(CppSQLite3DB& db,
                                                   const EVT_NOTIF_ACCOUNT_FILTER& filter) {
    SqlFormatBuffer where;
    SqlFormatBuffer sql;
    CppSQLite3Query row = db.RunQuery(sql.Format(kSelectRow, WhereClause(where, KeyOf(filter))));
    if (row.AtEnd()) return nullptr;
    std::unique_ptr<EVT_NOTIF_ACCOUNT_INFO> record(new EVT_NOTIF_ACCOUNT_INFO());
    const MachineName name = MachineNameOf(filter.wszMachineName);
    std::memcpy(record->MachineName, name.data(), sizeof record->MachineName);
    record->EventID = filter.wEventID;
    CopyBounded(record->Guid, row.TextColumn("Guid"));
    record->LastEmailTime = row.Int64Column("LastEmailTime");
    record->LastSmsTime = row.Int64Column("LastSmsTime");
    CopyBounded(record->MACAddress, row.TextColumn("MACAddress"));
    CopyBounded(record->IPAddress, row.TextColumn("IPAddress"));
    CopyBounded(record->VirusName, row.TextColumn("VirusName"));
    return record;
}

void WriteRecord(CppSQLite3DB& db, const EVT_NOTIF_ACCOUNT_INFO& record, bool& inTransaction) {
    const AccountKey key = KeyOf(record);
    SqlFormatBuffer where;
    const char* match = WhereClause(where, key);
    SqlFormatBuffer count;
    const bool exists = db.RunScalar(count.Format(kCountRows, match)) > 0;

    const std::string guid = TextOf(record.Guid);
    const long long emailTime = record.LastEmailTime;
    const long long smsTime = record.LastSmsTime;
    SqlFormatBuffer insert;
    const char* insertSql = insert.Format(kInsertRow, key.machineName.c_str(), int{key.eventId},
                                          guid.c_str(), emailTime, smsTime, key.macAddress.c_str(),
                                          key.ipAddress.c_str(), key.virusName.c_str(), match);
    SqlFormatBuffer update;
    const char* updateSql =
        update.Format(kUpdateRows, guid.c_str(), emailTime, smsTime, key.macAddress.c_str(),
                      key.ipAddress.c_str(), key.virusName.c_str(), match);

    db.RunUpdate("BEGIN TRANSACTION;");
    inTransaction = true;
    // The statement that the count chose; when it changes nothing (another
    // writer came between), the other one, which then cannot miss.
    const char* first = exists ? updateSql : insertSql;
    const char* second = exists ? insertSql : updateSql;
    if (db.RunUpdate(first) == 0) db.RunUpdate(second);
    db.RunUpdate("COMMIT TRANSACTION;");
    inTransaction = false;
}

// False when the table is missing.
bool PurgeOldRows(CppSQLite3DB& db, int32_t nHours, bool& inTransaction) {
    if (db.RunScalar(kHasTable) == 0) return false;
    SqlFormatBuffer sql;
    const char* purge = sql.Format(kDeleteOld, static_cast<int>(nHours), static_cast<int>(nHours));
    db.RunUpdate("BEGIN TRANSACTION;");
    inTransaction = true;
    db.RunUpdate(purge);
    db.RunUpdate("COMMIT TRANSACTION;");
    inTransaction = false;
    db.RunUpdate("vacuum");
    return true;
}

// Logs "Entry.", refuses invalid input with status 3, then opens the local file.
bool StartCall(LocalCall& call, bool inputValid) {
    return call.Enter(inputValid, "Invalid input to function.") &&
           call.Open("Open database failed.");
}

// The failure of a call that leaves its status as it was: logs, rolls back, closes.
uint8_t FailKeepingStatus(LocalCall& call, const CppSQLite3Exception& error) {
    call.LogFailure(error, "(Error => %s).", FailureText::Whole);
    call.RollBack();
    CloseLocalDatabase(call.db);
    return false;
}

}  // namespace

uint8_t GetEvtNotifAccountInfo(EVT_NOTIF_ACCOUNT_INFO** ppAccountInfo,
                               const EVT_NOTIF_ACCOUNT_FILTER* pcFilter, uint32_t* pdwStatus) {
    LocalCall call(kGetName, kSourceUnit, pdwStatus);
    if (!StartCall(call, ppAccountInfo != nullptr)) return false;
    if (!CreateTableIfNotExists(call.db, kTableName, kCreateTable)) {
        return call.Abandon("CreateTableIfNotExists Failed.", MV_STATUS_STORE_ERROR);
    }
    std::unique_ptr<EVT_NOTIF_ACCOUNT_INFO> record;
    try {
        record = ReadRecord(call.db, *pcFilter);
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, "Exec Query Failed (Err = %s)", FailureText::Whole,
                         MV_STATUS_STORE_ERROR);
    } catch (...) {
        return call.Abandon("Memory allocation failed.", MV_STATUS_STORE_ERROR);
    }
    if (!record) return call.Abandon("No Records Found in table.", MV_STATUS_NOT_FOUND);
    *ppAccountInfo = record.release();
    return call.Finish(MV_STATUS_SUCCESS);
}

uint8_t SetEvtNotifAccountInfo(const EVT_NOTIF_ACCOUNT_INFO* pAccountInfo, uint32_t* pdwStatus) {
    LocalCall call(kSetName, kSourceUnit, pdwStatus);
    if (!StartCall(call, pAccountInfo != nullptr)) return false;
    if (!CreateTableIfNotExists(call.db, kTableName, kCreateTable)) {
        return call.Abandon("CreateTableIfNotPresent (TABLE_NAME_EVT_NOTIF_ACCOUNTING) failed.",
                            MV_STATUS_STORE_ERROR);
    }
    try {
        WriteRecord(call.db, *pAccountInfo, call.inTransaction);
    } catch (const CppSQLite3Exception& error) {
        return FailKeepingStatus(call, error);
    }
    return call.Finish(MV_STATUS_SUCCESS);
}

uint8_t FreeEvtNotifAccountInfo(EVT_NOTIF_ACCOUNT_INFO* pAccountInfo, uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_INFO, kFreeName, "Entry.");
    *pdwStatus = MV_STATUS_SUCCESS;
    if (pAccountInfo == nullptr) return true;
    delete pAccountInfo;
    MV_LOG(LOG_LEVEL_INFO, kFreeName, "Exit.");
    return true;
}

uint8_t MORVELAN_STDCALL DeleteOldEvtAccountRecord(int32_t nHours, uint32_t* pdwStatus) try {
    LocalCall call(kPurgeName, kSourceUnit, pdwStatus);
    if (!StartCall(call, nHours >= 1)) return false;
    try {
        if (!PurgeOldRows(call.db, nHours, call.inTransaction)) {
            CloseLocalDatabase(call.db);
            return true;
        }
    } catch (const CppSQLite3Exception& error) {
        return FailKeepingStatus(call, error);
    }
    // "Exit." comes before the close here.
    *pdwStatus = MV_STATUS_SUCCESS;
    MV_LOG(LOG_LEVEL_INFO, kPurgeName, "Exit.");
    CloseLocalDatabase(call.db);
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

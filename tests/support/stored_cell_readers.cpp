#include "tests/support/stored_cell_readers.h"

#include <sqlite3.h>

#include <cstdlib>

#include "local/bldcfg.h"
#include "local/kxservdb.h"
#include "local/pms_compatible.h"
#include "local/vtr_info.h"
#include "local/vtrurls.h"
#include "local/webcon_users.h"

namespace {

constexpr char kTables[] =
    "drop table if exists KXSettings; drop table if exists VTRUrls; drop table if exists "
    "pms_compatible; drop table if exists GenericData; drop table if exists VtrMiscInfo; drop "
    "table if exists VtrBuildInfo; drop table if exists WebConUsers; drop table if exists "
    "VTRFeature;";

void ReadTypedValue(uint32_t type, int bufferSize) {
    SETTINGS_DB_HANDLE handle = nullptr;
    if (!OpenDatabase(&handle)) return;
    void* buffer = std::malloc(static_cast<size_t>(bufferSize));
    GetDataByType(handle, 1, 1, type, bufferSize, buffer);
    std::free(buffer);
    CloseDatabase(handle);
}

}  // namespace

const std::vector<StoredCellReader>& StoredCellReaders() {
    static const std::vector<StoredCellReader> readers = {
        {"typed store, integer", "create table if not exists KXSettings (ID integer PRIMARY KEY ASC, Type integer, Data blob );",
         "insert into KXSettings values (1, 1, ?);", [](int size) { ReadTypedValue(1, size); }},
        {"typed store, text", "create table if not exists KXSettings (ID integer PRIMARY KEY ASC, Type integer, Data blob );",
         "insert into KXSettings values (1, 2, ?);", [](int size) { ReadTypedValue(2, size); }},
        {"typed store, bytes", "create table if not exists KXSettings (ID integer PRIMARY KEY ASC, Type integer, Data blob );",
         "insert into KXSettings values (1, 3, ?);", [](int size) { ReadTypedValue(3, size); }},
        {"URL", "create table if not exists VTRUrls (UrlId integer PRIMARY KEY, Url varchar(260) );",
         "insert into VTRUrls values (1, ?);",
         [](int size) {
             char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
             GetVTRUrl(1, buffer, static_cast<uint32_t>(size));
             std::free(buffer);
         }},
        {"compatible versions", "create table if not exists pms_compatible (major_version integer, minor_version integer );",
         "insert into pms_compatible values (?, ?);",
         [](int) {
             PMS_VERSION_LIST* list = nullptr;
             uint32_t status = 0;
             if (GetPMSVersionList(&list, &status)) FreePMSVersionList(list);
         }},
        {"generic data", "create table GenericData (DataId integer PRIMARY KEY, Data blob );",
         "insert into GenericData values (1, ?);",
         [](int size) {
             void* buffer = std::malloc(static_cast<size_t>(size));
             uint32_t status = 0;
             GetGenericData(1, buffer, static_cast<uint32_t>(size), &status);
             std::free(buffer);
         }},
        {"miscellaneous information", "create table VtrMiscInfo (VtrInfo blob );", "insert into VtrMiscInfo values (?);",
         [](int) {
             auto* info = static_cast<VTR_MISC_INFO*>(std::malloc(sizeof(VTR_MISC_INFO)));
             uint32_t status = 0;
             GetVtrMiscInfo(info, &status);
             std::free(info);
         }},
        {"build information", "create table VtrBuildInfo (BuildNumber varchar, ProductGUID blob );",
         "insert into VtrBuildInfo values (?, ?);",
         [](int) {
             VTR_BUILD_INFO info{};
             std::string number;
             uint32_t status = 0;
             GetVtrBuildInfo(&info, &status);
             GetVTRBuildNumber(&number, &status);
         }},
        {"web-console users", "create table WebConUsers (Username blob, UserGUID varchar(40), Password blob, UserType "
         "integer, UserStatus integer, PendingTask integer, EmailId varchar(350), TempPassword "
         "varchar(20), IsTempPwdAuthenticated integer, IsAdminEmailIdSet integer, LockTime "
         "integer, LoginAttempts integer);",
         "insert into WebConUsers values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
         [](int) {
             std::vector<WEBCON_USER_INFO> users;
             uint32_t status = 0;
             GetUserListForPendingTask(&users, &status);
         }},
        {"feature table", "create table VTRFeature (ProductType blob, SpamProtection blob, IDSIPSProtection blob, "
         "FirewallProtection blob, PhishingProtection blob, BrowsingProtection blob, "
         "ParentalControl blob, ApplicationControl blob, DeviceControl blob, SMSNotification "
         "blob, Burnisher blob, Pocketrun blob, VulnerabilityScan blob, FileActivityMonitor "
         "blob, DataLeakPrevention blob, AssetManagement blob, RoamingClient blob, Cloud blob, "
         "PatchManagement blob );",
         "insert into VTRFeature values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
         [](int size) {
             VTR_FEATURE_RECORD record{};
             uint8_t value = 0;
             uint32_t status = 0;
             ReadZDVTRFeatures(&record, &status);
             ReadZDVTRFeatureByID(size % 19, &value, &status);
         }},
    };
    return readers;
}

// Replaces the table's rows with one row holding the cell.
void StoreCell(const std::string& databasePath, const StoredCellReader& reader, CellForm form,
               const uint8_t* cell, size_t size) {
    sqlite3* db = nullptr;
    sqlite3_open(databasePath.c_str(), &db);
    sqlite3_exec(db, "pragma synchronous=off; pragma journal_mode=memory;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, kTables, nullptr, nullptr, nullptr);
    sqlite3_exec(db, reader.createSql, nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, reader.insertSql, -1, &insert, nullptr);
    for (int parameter = 1; parameter <= sqlite3_bind_parameter_count(insert); ++parameter) {
        switch (form) {
            case CellForm::Text:
                sqlite3_bind_text(insert, parameter, reinterpret_cast<const char*>(cell),
                                  static_cast<int>(size), SQLITE_TRANSIENT);
                break;
            case CellForm::Null:
                sqlite3_bind_null(insert, parameter);
                break;
            case CellForm::Blob:
                sqlite3_bind_blob(insert, parameter, cell, static_cast<int>(size), SQLITE_TRANSIENT);
                break;
        }
    }
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}


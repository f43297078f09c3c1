#include "local/bldcfg.h"

#include <array>
#include <string>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/encoded_blob.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/local_call.h"
#include "local/sqlite_failures.h"

namespace {

constexpr char kSourceUnit[] = ".\\bldcfg.cpp";
constexpr char kOpenFailed[] = "Opening Databse Failed";
constexpr char kTableName[] = "VTRFeature";
constexpr char kCreateTable[] =
    "create table IF NOT EXISTS VTRFeature (ProductType blob, SpamProtection blob, "
    "IDSIPSProtection blob, FirewallProtection blob, PhishingProtection blob, BrowsingProtection "
    "blob, ParentalControl blob, ApplicationControl blob, DeviceControl blob, SMSNotification "
    "blob, Burnisher blob, Pocketrun blob, VulnerabilityScan blob, FileActivityMonitor blob, "
    "DataLeakPrevention blob, AssetManagement blob, RoamingClient blob, Cloud blob, "
    "PatchManagement blob );";
constexpr char kInsertRow[] =
    "insert into VTRFeature values (%Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, "
    "%Q, %Q, %Q, %Q);";
// The default row goes in only while the table has none, so that writers
// in other processes that found the table missing too leave one row.
constexpr char kInsertDefaultRow[] =
    "insert into VTRFeature select %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, %Q, "
    "%Q, %Q, %Q, %Q where not exists (select 1 from VTRFeature);";

constexpr int kProductTypeId = 0;
constexpr int kProductTypeDefault = 1;

// One column of VTRFeature. Its index in kColumns is its feature id; id 12
// is no feature, and its slot names the column Cloud, which has no id and
// no member.
struct FeatureColumn {
    const char* column;
    const char* constant;
    const char* member;
    uint8_t VTR_FEATURE_RECORD::*flag;  // null for ProductType and Cloud
};

constexpr int kColumnCount = 19;
constexpr int kCloudIndex = 12;

const FeatureColumn kColumns[kColumnCount] = {
    {"ProductType", "VTR_FEATURE_COL_PRODUCT_TYPE", "shProductType", nullptr},
    {"SpamProtection", "VTR_FEATURE_COL_SPAM_PROT", "bSpamProtection",
     &VTR_FEATURE_RECORD::bSpamProtection},
    {"IDSIPSProtection", "VTR_FEATURE_COL_IDSIPS_PROT", "bIDSIPSProtection",
     &VTR_FEATURE_RECORD::bIDSIPSProtection},
    {"FirewallProtection", "VTR_FEATURE_COL_FIREWALL_PROT", "bFirewallProtection",
     &VTR_FEATURE_RECORD::bFirewallProtection},
    {"PhishingProtection", "VTR_FEATURE_COL_PHISHING_PROT", "bPhishingProtection",
     &VTR_FEATURE_RECORD::bPhishingProtection},
    {"BrowsingProtection", "VTR_FEATURE_COL_BROWSING_PROT", "bBrowsingProtection",
     &VTR_FEATURE_RECORD::bBrowsingProtection},
    {"ParentalControl", "VTR_FEATURE_COL_PARENTAL_CTRL", "bParentalControl",
     &VTR_FEATURE_RECORD::bParentalControl},
    {"ApplicationControl", "VTR_FEATURE_COL_APP_CTRL", "bApplicationControl",
     &VTR_FEATURE_RECORD::bApplicationControl},
    {"DeviceControl", "VTR_FEATURE_COL_DEV_CTRL", "bDeviceControl",
     &VTR_FEATURE_RECORD::bDeviceControl},
    {"SMSNotification", "VTR_FEATURE_COL_SMS_NOTIF", "bSMSNotification",
     &VTR_FEATURE_RECORD::bSMSNotification},
    {"Burnisher", "VTR_FEATURE_COL_BURNISHER", "bBurnisher", &VTR_FEATURE_RECORD::bBurnisher},
    {"Pocketrun", "VTR_FEATURE_COL_POCKETRUN", "bPocketrum", &VTR_FEATURE_RECORD::bPocketrum},
    {"Cloud", nullptr, nullptr, nullptr},
    {"VulnerabilityScan", "VTR_FEATURE_COL_VULNERABILITY_SCAN", "bVulnerabilityScan",
     &VTR_FEATURE_RECORD::bVulnerabilityScan},
    {"FileActivityMonitor", "VTR_FEATURE_COL_FILE_ACTIVITY_MONITOR", "bFileActivityMonitor",
     &VTR_FEATURE_RECORD::bFileActivityMonitor},
    {"DataLeakPrevention", "VTR_FEATURE_COL_DATA_LEAK_PREVENTION", "bDataLeakPrevention",
     &VTR_FEATURE_RECORD::bDataLeakPrevention},
    {"AssetManagement", "VTR_FEATURE_COL_ASSET_MANAGEMENT", "bAssetManagement",
     &VTR_FEATURE_RECORD::bAssetManagement},
    {"RoamingClient", "VTR_FEATURE_COL_ROAMING_CLIENT", "bRoamingClient",
     &VTR_FEATURE_RECORD::bRoamingClient},
    {"PatchManagement", "VTR_FEATURE_COL_PATCH_MANAGEMENT", "bPatchManagement",
     &VTR_FEATURE_RECORD::bPatchManagement},
};

// The slots of kColumns in the table's column order (Cloud before PatchManagement).
constexpr int kInsertOrder[kColumnCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,          9,
                                            10, 11, 13, 14, 15, 16, 17, kCloudIndex, 18};

// Feature ids in the order in which the whole-record read takes them.
constexpr int kReadOrder[] = {0, 7, 5, 8, 3, 2, 6, 11, 10, 4, 9, 1, 13, 14, 15, 16, 17, 18};

// The column of a valid feature id, null for any other value.
const FeatureColumn* FeatureById(int32_t featureId) {
    if (featureId < 0 || featureId >= kColumnCount || featureId == kCloudIndex) return nullptr;
    return &kColumns[featureId];
}

int WidthOf(int featureId) { return featureId == kProductTypeId ? 2 : 1; }

// A stored value as a number: its bytes low-order first, at most width of
// them; bytes beyond what the cell holds are zero.
unsigned DecodeLittleEndian(const char* cell, int width) {
    unsigned char bytes[2] = {0, 0};
    CopyDecodedCell(cell, bytes, width);
    return bytes[0] | (static_cast<unsigned>(bytes[1]) << 8);
}

// The text form of the low-order width bytes of value, low-order first.
const char* EncodeLittleEndian(EncodedBlob& blob, unsigned value, int width) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value),
                                    static_cast<unsigned char>(value >> 8)};
    blob.AssignRaw(bytes, width);
    return blob.EncodedText();
}

unsigned MemberValue(const VTR_FEATURE_RECORD& record, int featureId) {
    if (featureId == kProductTypeId) return static_cast<uint16_t>(record.shProductType);
    return record.*kColumns[featureId].flag;
}

void SetMember(VTR_FEATURE_RECORD& record, int featureId, unsigned value) {
    if (featureId == kProductTypeId) {
        record.shProductType = static_cast<int16_t>(value);
    } else {
        record.*kColumns[featureId].flag = static_cast<uint8_t>(value);
    }
}

void LogMember(const char* function, const VTR_FEATURE_RECORD& record, int featureId) {
    const int value = featureId == kProductTypeId
                          ? record.shProductType
                          : static_cast<int>(MemberValue(record, featureId));
    MV_LOG(LOG_LEVEL_INFO, function, "%s ( = %d)", kColumns[featureId].member, value);
}

// Each member from the first row; a NULL cell gives the member's default.
void CopyRowToRecord(const char* function, const CppSQLite3Table& rows,
                     VTR_FEATURE_RECORD& record) {
    for (int featureId : kReadOrder) {
        const FeatureColumn& column = kColumns[featureId];
        if (rows.IsNullCell(column.column)) {
            MV_LOG(LOG_LEVEL_WARNING, function, "%s is NULL.", column.constant);
            SetMember(record, featureId, featureId == kProductTypeId ? kProductTypeDefault : 0);
        } else {
            SetMember(record, featureId,
                      DecodeLittleEndian(rows.Cell(column.column), WidthOf(featureId)));
        }
        LogMember(function, record, featureId);
    }
}

// An insert of one row (format kInsertRow or kInsertDefaultRow); texts[i]
// is the value of the table's column i.
const char* FormatInsert(SqlFormatBuffer& sql, const char* format,
                         const std::array<const char*, kColumnCount>& t) {
    return sql.Format(format, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10],
                      t[11], t[12], t[13], t[14], t[15], t[16], t[17], t[18]);
}

// The row whose every column holds the single byte 0, when there is no row.
const char* FormatDefaultRow(SqlFormatBuffer& sql, EncodedBlob& zero) {
    std::array<const char*, kColumnCount> texts;
    texts.fill(EncodeLittleEndian(zero, 0, 1));
    return FormatInsert(sql, kInsertDefaultRow, texts);
}

void InsertRecord(CppSQLite3DB& db, const char* function, const VTR_FEATURE_RECORD& record) {
    std::array<EncodedBlob, kColumnCount> blobs;
    std::array<const char*, kColumnCount> texts;
    for (int position = 0; position < kColumnCount; ++position) {
        const int slot = kInsertOrder[position];
        const unsigned value = slot == kCloudIndex ? 0 : MemberValue(record, slot);
        texts[position] = EncodeLittleEndian(blobs[position], value, WidthOf(slot));
    }
    SqlFormatBuffer sql;
    const char* insert = FormatInsert(sql, kInsertRow, texts);
    MV_LOG(LOG_LEVEL_INFO, function, "Command -> %s", insert != nullptr ? insert : "");
    db.RunUpdate(insert);
}

// Sets status 2, then logs "Entry."; a null pointer is status 3.
bool Enter(LocalCall& call, const void* pointer, uint32_t* pdwStatus) {
    *pdwStatus = MV_STATUS_FAILED;
    return call.Enter(pointer != nullptr, "NULL parameter received.");
}

bool TablePresent(CppSQLite3DB& db, const char* function) {
    if (db.HasTable(kTableName)) return true;
    MV_LOG(LOG_LEVEL_ERROR, function, "Table Not Present:");
    return false;
}

}  // namespace

uint8_t MORVELAN_STDCALL ReadZDVTRFeatures(VTR_FEATURE_RECORD* pFeatures, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "ReadZDVTRFeatures";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!Enter(call, pFeatures, pdwStatus) || !call.Open(kOpenFailed)) return false;
    try {
        if (!TablePresent(call.db, kFunction)) return call.Finish(MV_STATUS_NOT_FOUND);
        CppSQLite3Table rows;
        rows = call.db.LoadTable("select * from VTRFeature;");
        if (rows.RowCount() == 0) return call.Abandon("Table is Empty", MV_STATUS_NOT_FOUND);
        MV_LOG(LOG_LEVEL_INFO, kFunction, "Features are:");
        CopyRowToRecord(kFunction, rows, *pFeatures);
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, "(Error => %s).", FailureText::Within4096, MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL WriteZDVTRFeatures(const VTR_FEATURE_RECORD* pFeatures,
                                            uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "WriteZDVTRFeatures";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!Enter(call, pFeatures, pdwStatus) || !call.Open(kOpenFailed)) return false;
    CppSQLite3DB& db = call.db;
    try {
        db.RunUpdate("begin immediate transaction;");
        call.inTransaction = true;
        if (db.HasTable(kTableName)) {
            MV_LOG(LOG_LEVEL_INFO, kFunction, "Table Already Present.");
            db.RunUpdate("delete from VTRFeature;");
        } else {
            MV_LOG(LOG_LEVEL_INFO, kFunction, "Command -> %s", kCreateTable);
            db.RunUpdate(kCreateTable);
        }
        InsertRecord(db, kFunction, *pFeatures);
        db.RunUpdate("commit transaction;");
    } catch (const CppSQLite3Exception& error) {
        call.LogFailure(error, "(Error => %s).", FailureText::Within4096);
        if (call.inTransaction) RollBackQuietly(db, "rollback;");
        return call.Finish(MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL ReadZDVTRFeatureByID(int32_t featureId, uint8_t* pbValue,
                                              uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "ReadZDVTRFeatureByID";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!Enter(call, pbValue, pdwStatus)) return false;
    *pbValue = 0;
    if (!call.Open(kOpenFailed)) return false;
    try {
        if (!TablePresent(call.db, kFunction)) return call.Finish(MV_STATUS_NOT_FOUND);
        const FeatureColumn* feature = FeatureById(featureId);
        if (feature == nullptr) {
            MV_LOG(LOG_LEVEL_INFO, kFunction, "Invalid Input Parameter feature ID");
            return call.Finish(MV_STATUS_FAILED);
        }
        const std::string select = std::string("select ") + feature->column + " from VTRFeature;";
        CppSQLite3Query query = call.db.RunQuery(select.c_str());
        if (!query.IsNullColumn(feature->column)) {
            *pbValue = static_cast<uint8_t>(
                DecodeLittleEndian(query.TextColumn(feature->column), WidthOf(featureId)));
        }
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, "Exec Query Failed (Err = %s)", FailureText::Within4096,
                         MV_STATUS_FAILED);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_FAILED);
}

uint8_t MORVELAN_STDCALL WriteZDVTRFeatureByID(int32_t featureId, int32_t value,
                                               uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "WriteZDVTRFeatureByID";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Entry.");
    *pdwStatus = MV_STATUS_FAILED;
    if (!call.Open(kOpenFailed)) return false;
    CppSQLite3DB& db = call.db;
    try {
        SqlFormatBuffer sql;
        EncodedBlob zero;
        if (!db.HasTable(kTableName)) {
            MV_LOG(LOG_LEVEL_DETAIL, kFunction,
                   "Table Not Present We must create it with default values");
            db.RunUpdate(kCreateTable);
            db.RunUpdate(FormatDefaultRow(sql, zero));
        }
        const FeatureColumn* feature = FeatureById(featureId);
        if (feature == nullptr) {
            return call.Abandon("Invalid Input Parameter feature ID", MV_STATUS_FAILED);
        }
        EncodedBlob stored;
        const char* text =
            EncodeLittleEndian(stored, static_cast<uint32_t>(value), WidthOf(featureId));
        const std::string updateFormat =
            std::string("update VTRFeature set ") + feature->column + " = %Q;";
        SqlFormatBuffer update;
        db.RunUpdate("BEGIN TRANSACTION;");
        call.inTransaction = true;
        // A table without a row gets its default row, so that the value is kept.
        if (db.RunUpdate(update.Format(updateFormat.c_str(), text)) == 0) {
            db.RunUpdate(FormatDefaultRow(sql, zero));
            db.RunUpdate(update.Format(updateFormat.c_str(), text));
        }
        db.RunUpdate("COMMIT TRANSACTION;");
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, "Exec Query Failed (Err = %s)", FailureText::Within4096,
                         MV_STATUS_FAILED);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_FAILED);
}

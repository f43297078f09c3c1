#include "local/vtr_info.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/encoded_blob.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/local_call.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";

constexpr char kOpenFailed[] = "Open database failed.";
constexpr char kNullParameters[] = "NULL parameters received.";
constexpr char kInvalidInputs[] = "Invalid inputs received.";
constexpr char kSqliteCatch[] = "SQLite Exception:(Error -> %s)";

struct Family {
    const char* table;
    const char* createSql;
    const char* notFoundMessage;
    const char* emptyMessage;
};

constexpr Family kBuildInfo = {
    "VtrBuildInfo",
    "create table IF NOT EXISTS VtrBuildInfo (BuildNumber varchar, ProductGUID blob );",
    "TABLE_NAME_VTR_BUILD_INFO table not found.", "TABLE_NAME_VTR_BUILD_INFO is empty"};
constexpr Family kMiscInfo = {
    "VtrMiscInfo", "create table IF NOT EXISTS VtrMiscInfo (VtrInfo blob );",
    "TABLE_NAME_VTR_MISC_INFO table not found.", "TABLE_NAME_VTR_MISC_INFO is empty"};
constexpr Family kGenericData = {
    "GenericData",
    "create table IF NOT EXISTS GenericData (DataId integer PRIMARY KEY, Data blob );",
    "TABLE_NAME_GENERIC_DATA table not found.", "No record found for Data ID : %u"};

// A getter after its argument check: open, table test, read, close. read
// copies the first row out and returns false (its empty message logged)
// when there is none.
template <typename Read>
uint8_t RunGetter(LocalCall& call, const Family& family, const char* catchFormat, Read read) {
    if (!call.Open(kOpenFailed)) return false;
    try {
        if (!call.db.HasTable(family.table)) {
            return call.Abandon(family.notFoundMessage, MV_STATUS_NOT_FOUND);
        }
        if (!read(call.db)) return call.Finish(MV_STATUS_NOT_FOUND);
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, catchFormat, FailureText::Within4096, MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
}

// Loads the select; false (the empty message logged) when it has no row.
bool LoadFirstRow(CppSQLite3DB& db, const char* sql, CppSQLite3Table& rows, const char* function,
                  const char* emptyMessage) {
    rows = db.LoadTable(sql);
    if (rows.RowCount() > 0) return true;
    MV_LOG(LOG_LEVEL_ERROR, function, "%s", emptyMessage);
    return false;
}

// A fixed-width member holds the stored bytes, at most its width, and
// zeros after them, never what the caller had there. A cell that does not
// decode throws before the member is touched.
template <size_t Width>
void DecodeIntoMember(const char* cell, uint8_t (&member)[Width]) {
    uint8_t decoded[Width] = {};
    CopyDecodedCell(cell, decoded, static_cast<int>(Width));
    std::memcpy(member, decoded, Width);
}

// A setter after its argument check. build formats the insert after putting
// the bytes into the blob. The old row is deleted inside the insert's
// transaction, so that a failed insert leaves it in place, and always, since
// a concurrent writer may have stored its row in a table that this call
// found missing. The delete is the transaction's first statement: it takes
// the write lock through the busy timeout, where a read first could hold a
// shared lock and get SQLITE_BUSY at once on its way to write.
template <typename BuildInsert>
uint8_t RunSetter(LocalCall& call, const Family& family, const char* deleteSql,
                  BuildInsert build) {
    if (!call.Open(kOpenFailed)) return false;
    try {
        const bool present = call.db.HasTable(family.table);
        if (!present) call.db.RunUpdate(family.createSql);
        SqlFormatBuffer sql;
        EncodedBlob blob;
        const char* insert = build(sql, blob);
        call.db.RunUpdate("BEGIN TRANSACTION;");
        call.inTransaction = true;
        if (present) {
            MV_LOG(LOG_LEVEL_INFO, call.Function(), "Table Already Present. so deleting settings..");
        }
        call.db.RunUpdate(deleteSql);
        call.db.RunUpdate(insert);
        call.db.RunUpdate("COMMIT TRANSACTION;");
        call.inTransaction = false;
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, "Exec Query Failed (Err = %s)", FailureText::Within260,
                         MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
}

// The byte count as EncodedBlob takes it; a count too large to encode is
// refused there like a failed allocation.
int RawCount(uint32_t count) {
    return count > static_cast<uint32_t>(kMaxEncodableBytes) ? -1 : static_cast<int>(count);
}

const char* EncodeInto(EncodedBlob& blob, const void* bytes, uint32_t count) {
    unsigned char* raw = blob.ReserveRaw(RawCount(count));
    std::memcpy(raw, bytes, count);
    return blob.EncodedText();
}

}  // namespace

uint8_t MORVELAN_STDCALL GetVTRBuildNumber(std::string* pBuildNumber, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetVTRBuildNumber";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!call.Enter(pBuildNumber != nullptr, kNullParameters)) return false;
    return RunGetter(call, kBuildInfo, "Update failed (Error -> %s)",
                     [&](CppSQLite3DB& db) {
                         CppSQLite3Query query =
                             db.RunQuery("select BuildNumber from VtrBuildInfo;");
                         if (query.AtEnd()) {
                             MV_LOG(LOG_LEVEL_ERROR, kFunction, "%s", kBuildInfo.emptyMessage);
                             return false;
                         }
                         *pBuildNumber = query.TextColumn("BuildNumber");
                         char message[4096];
                         std::snprintf(message, sizeof message, "Build Number is %s.",
                                       pBuildNumber->c_str());
                         MV_LOG(LOG_LEVEL_INFO, kFunction, "%s", message);
                         return true;
                     });
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL GetVtrMiscInfo(VTR_MISC_INFO* pMiscInfo, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetVtrMiscInfo";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!call.Enter(pMiscInfo != nullptr, kNullParameters)) return false;
    return RunGetter(call, kMiscInfo, kSqliteCatch, [&](CppSQLite3DB& db) {
        CppSQLite3Table rows;
        if (!LoadFirstRow(db, "select * from VtrMiscInfo;", rows, kFunction,
                          kMiscInfo.emptyMessage)) {
            return false;
        }
        DecodeIntoMember(rows.Cell("VtrInfo"), pMiscInfo->Data);
        return true;
    });
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL SetVtrMiscInfo(const VTR_MISC_INFO* pMiscInfo, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "SetVtrMiscInfo";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!call.Enter(pMiscInfo != nullptr, kNullParameters)) return false;
    return RunSetter(call, kMiscInfo, "delete from VtrMiscInfo;",
                     [&](SqlFormatBuffer& sql, EncodedBlob& blob) {
                         return sql.Format("insert into VtrMiscInfo values (%Q);",
                                           EncodeInto(blob, pMiscInfo->Data, kMiscInfoBytes));
                     });
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL GetGenericData(uint32_t dwDataId, void* pBuf, uint32_t cbBuf,
                                        uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetGenericData";
    const bool valid = pBuf != nullptr && cbBuf != 0 && dwDataId != 0;
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!call.Enter(valid, kInvalidInputs)) return false;
    return RunGetter(call, kGenericData, kSqliteCatch, [&](CppSQLite3DB& db) {
        SqlFormatBuffer sql;
        CppSQLite3Table rows;
        rows = db.LoadTable(sql.Format("select * from GenericData where DataId=%u;", dwDataId));
        if (rows.RowCount() == 0) {
            char message[4096];
            std::snprintf(message, sizeof message, kGenericData.emptyMessage, dwDataId);
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "%s", message);
            return false;
        }
        const int size = cbBuf > INT_MAX ? INT_MAX : static_cast<int>(cbBuf);
        if (CopyDecodedCell(rows.Cell("Data"), static_cast<unsigned char*>(pBuf), size) > size) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction,
                   "Destination buffer size is less than data to be copied, hence truncating data.");
        }
        return true;
    });
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL SetGenericData(uint32_t dwDataId, const void* pData, uint32_t cbData,
                                        uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "SetGenericData";
    const bool valid = pData != nullptr && cbData != 0 && dwDataId != 0;
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!call.Enter(valid, kInvalidInputs)) return false;
    SqlFormatBuffer deleteSql;
    return RunSetter(
        call, kGenericData, deleteSql.Format("delete from GenericData where DataId=%u;", dwDataId),
        [&](SqlFormatBuffer& sql, EncodedBlob& blob) {
            return sql.Format("insert into GenericData (DataId, Data ) values (%u, %Q);", dwDataId,
                              EncodeInto(blob, pData, cbData));
        });
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL GetVtrBuildInfo(VTR_BUILD_INFO* pBuildInfo, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetVtrBuildInfo";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!call.Enter(pBuildInfo != nullptr, kNullParameters)) return false;
    // The caller's packed record may hold its text at an unaligned address.
    return RunGetter(
        call, kBuildInfo, kSqliteCatch,
        [&](CppSQLite3DB& db) __attribute__((no_sanitize("alignment"))) {
            CppSQLite3Table rows;
            if (!LoadFirstRow(db, "select * from VtrBuildInfo;", rows, kFunction,
                              kBuildInfo.emptyMessage)) {
                return false;
            }
            pBuildInfo->BuildNumber = rows.CellOrEmpty("BuildNumber");
            DecodeIntoMember(rows.Cell("ProductGUID"), pBuildInfo->ProductGUID);
            return true;
        });
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL SetVtrBuildInfo(const VTR_BUILD_INFO* pBuildInfo,
                                         uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "SetVtrBuildInfo";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!call.Enter(pBuildInfo != nullptr, kNullParameters)) return false;
    // The caller's packed record may hold its text at an unaligned address.
    return RunSetter(call, kBuildInfo, "delete from VtrBuildInfo;",
                     [&](SqlFormatBuffer& sql, EncodedBlob& blob)
                         __attribute__((no_sanitize("alignment"))) {
                         const char* guid =
                             EncodeInto(blob, pBuildInfo->ProductGUID, kProductGuidBytes);
                         return sql.Format(
                             "insert into VtrBuildInfo (BuildNumber, ProductGUID ) values (%Q, %Q);",
                             pBuildInfo->BuildNumber.c_str(), guid);
                     });
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

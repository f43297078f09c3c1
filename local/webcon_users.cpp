#include "local/webcon_users.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/encoded_blob.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/decimal_cells.h"
#include "local/fixed_text.h"
#include "local/local_call.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kFunction[] = "GetUserListForPendingTask";
constexpr char kTableName[] = "WebConUsers";
constexpr char kSelectPending[] =
    "select Username, UserGUID, Password, UserType, UserStatus, PendingTask, EmailId, "
    "TempPassword, IsTempPwdAuthenticated, IsAdminEmailIdSet, LockTime, LoginAttempts from "
    "WebConUsers where PendingTask != 0;";
constexpr int kTempPasswordUnits = 11;

void Progress(const char* text) {
    MV_LOG(LOG_LEVEL_INFO, kFunction, "%s", text);
}

// Decodes a stored byte value into a zeroed member, at most its size.
template <size_t N>
void CopyDecoded(uint8_t (&member)[N], const char* encoded) {
    EncodedBlob blob;
    blob.AssignEncoded(encoded);
    const unsigned char* bytes = blob.RawBytes();
    std::memcpy(member, bytes, std::min(N, static_cast<size_t>(blob.RawLength())));
}

void CopyTempPassword(WEBCON_USER_INFO& user, const char* text) {
    char16_t units[kTempPasswordUnits] = {};
    if (text != nullptr) ConvertUTF8ToWideChar(text, units, kTempPasswordUnits);
    std::memcpy(user.TempPassword, units, sizeof units);  // the member may be unaligned
}

WEBCON_USER_INFO UserOfCurrentRow(const CppSQLite3Table& rows) {
    WEBCON_USER_INFO user{};
    Progress("Copying user name...");
    CopyDecoded(user.Username, rows.Cell("Username"));
    Progress("Copying user guid...");
    CopyBounded(user.UserGUID, rows.CellOrEmpty("UserGUID"));
    Progress("Copying password...");
    CopyDecoded(user.Password, rows.Cell("Password"));
    Progress("Copying user type...");
    user.UserType = static_cast<uint8_t>(DecimalCell(rows, "UserType"));
    Progress("Copying user status...");
    user.UserStatus = static_cast<uint8_t>(DecimalCell(rows, "UserStatus"));
    Progress("Copying user pending task...");
    user.PendingTask = static_cast<int32_t>(DecimalCell(rows, "PendingTask"));
    Progress("Copying user emailid...");
    CopyBounded(user.EmailId, rows.CellOrEmpty("EmailId"));
    Progress("Copying user temp password...");
    CopyTempPassword(user, rows.Cell("TempPassword"));
    Progress("Copying user IsTempPwdAuthenticated...");
    user.IsTempPwdAuthenticated = static_cast<uint8_t>(DecimalCell(rows, "IsTempPwdAuthenticated"));
    Progress("Copying user IsAdminEmailIdChanged...");
    user.IsAdminEmailIdSet = static_cast<uint8_t>(DecimalCell(rows, "IsAdminEmailIdSet"));
    Progress("Pushing user info on vector...");
    user.LockTime = DecimalCell(rows, "LockTime");
    user.LoginAttempts = static_cast<int32_t>(DecimalCell(rows, "LoginAttempts"));
    return user;
}

// False when the table is missing or no user has a pending task.
bool AppendPendingUsers(CppSQLite3DB& db, std::vector<WEBCON_USER_INFO>& users) {
    if (!db.HasTable(kTableName)) return false;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "SQL query: %s", kSelectPending);
    CppSQLite3Table rows;
    rows = db.LoadTable(kSelectPending);
    if (rows.RowCount() == 0) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "User not found (i.e all users pending task id zero)");
        return false;
    }
    for (int row = 0; row < rows.RowCount(); ++row) {
        rows.SelectRow(row);
        users.push_back(UserOfCurrentRow(rows));
    }
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetUserListForPendingTask(std::vector<WEBCON_USER_INFO>* pUserList,
                                                   uint32_t* pdwStatus) try {
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!call.Enter(pUserList != nullptr, "NULL parameters received.") ||
        !call.Open("Open database failed.")) {
        return false;
    }
    pUserList->clear();
    bool found = false;
    try {
        found = AppendPendingUsers(call.db, *pUserList);
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, "SQLite Exception:(Error -> %s)", FailureText::Whole,
                         MV_STATUS_STORE_ERROR);
    } catch (const std::bad_alloc&) {
        return call.Abandon(
            "SQLite Exception:(Error -> CPPSQLITE_ERROR[1000]: Cannot allocate memory)",
            MV_STATUS_STORE_ERROR);
    }
    return call.Finish(found ? MV_STATUS_SUCCESS : MV_STATUS_NOT_FOUND);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

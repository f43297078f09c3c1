// Web-console users with a pending task, read from the table WebConUsers of
// the local settings file, which another component writes.
#pragma once

#include <cstdint>
#include <vector>

#include "exports/morvelan_api.h"

#pragma pack(push, 1)
struct WEBCON_USER_INFO {
    uint8_t Username[200];  // decoded bytes, the rest zero
    char UserGUID[40];
    uint8_t Password[200];  // decoded bytes, the rest zero
    uint8_t UserType;
    uint8_t UserStatus;
    int32_t PendingTask;
    char EmailId[350];
    char16_t TempPassword[11];  // all zero when the stored text does not fit
    uint8_t IsTempPwdAuthenticated;
    uint8_t IsAdminEmailIdSet;
    int64_t LockTime;
    int32_t LoginAttempts;
};
#pragma pack(pop)
static_assert(sizeof(WEBCON_USER_INFO) == 832, "packed web-console user record");

// Clears the vector once the file is open, then appends one record per
// user whose PendingTask is not 0.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL
GetUserListForPendingTask(std::vector<WEBCON_USER_INFO>* pUserList, uint32_t* pdwStatus);

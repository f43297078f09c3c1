// Event-notification accounting: one row per notified event in the table
// EvtNotifAccounting of the local settings file, reached through admin
// setting type 17, and the purge of rows by age.
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

constexpr int kEvtMachineNameUnits = 260;
constexpr int kEvtTextChars = 50;

#pragma pack(push, 1)
// Which row a read asks for.
struct EVT_NOTIF_ACCOUNT_FILTER {
    uint8_t bReserved;
    char16_t wszMachineName[kEvtMachineNameUnits];
    char szVirusName[kEvtTextChars];   // event ids 5, 6 and 23
    char szIPAddress[kEvtTextChars];   // event id 9
    char szMACAddress[kEvtTextChars];  // event id 9
    uint16_t wEventID;
};

// One accounting row; times are seconds since 1970-01-01 00:00 UTC.
struct EVT_NOTIF_ACCOUNT_INFO {
    char16_t MachineName[kEvtMachineNameUnits];
    uint16_t EventID;
    char Guid[kEvtTextChars];
    int64_t LastEmailTime;
    int64_t LastSmsTime;
    char MACAddress[kEvtTextChars];
    char IPAddress[kEvtTextChars];
    char VirusName[kEvtTextChars];
};
#pragma pack(pop)
static_assert(sizeof(EVT_NOTIF_ACCOUNT_FILTER) == 673, "packed filter of setting type 17");
static_assert(sizeof(EVT_NOTIF_ACCOUNT_INFO) == 738, "packed record of setting type 17");

// On true *ppAccountInfo holds a new record of the row matching the filter,
// released by FreeEvtNotifAccountInfo. The filter is taken as checked.
uint8_t GetEvtNotifAccountInfo(EVT_NOTIF_ACCOUNT_INFO** ppAccountInfo,
                               const EVT_NOTIF_ACCOUNT_FILTER* pcFilter, uint32_t* pdwStatus);
// Inserts the record's row, or updates every row that matches it.
uint8_t SetEvtNotifAccountInfo(const EVT_NOTIF_ACCOUNT_INFO* pAccountInfo, uint32_t* pdwStatus);
// Deletes a record from GetEvtNotifAccountInfo; a null one is accepted.
uint8_t FreeEvtNotifAccountInfo(EVT_NOTIF_ACCOUNT_INFO* pAccountInfo, uint32_t* pdwStatus);

// Deletes the rows whose e-mail and SMS times are both older than nHours
// (at least 1) hours, then compacts the file.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL DeleteOldEvtAccountRecord(int32_t nHours,
                                                                   uint32_t* pdwStatus);

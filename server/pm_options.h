// Options of the patch management kept in one-row tables of the server
// database: the scan-now mode (read and set) and the automatic restart of
// on-demand installation (read only). Each is one byte, stored as given.
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

#pragma pack(push, 1)
struct PM_SCAN_NOW_SETTINGS {
    uint8_t scan_mode;
};

struct PM_OD_INSTALL_SETTINGS {
    uint8_t auto_restart;
};
#pragma pack(pop)
static_assert(sizeof(PM_SCAN_NOW_SETTINGS) == 1, "packed scan-now settings");
static_assert(sizeof(PM_OD_INSTALL_SETTINGS) == 1, "packed on-demand install settings");

// Status 1 unless the table holds exactly one row; the stored number's
// low-order 8 bits are returned.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetPatchScanNowSettings(PM_SCAN_NOW_SETTINGS* pSettings,
                                                                 uint32_t* pdwStatus);
// Sets scan_mode in every row; status 1 when the table has no row.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetPatchScanNowSettings(
    const PM_SCAN_NOW_SETTINGS* pSettings, uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetPatchODInstallSettings(
    PM_OD_INSTALL_SETTINGS* pSettings, uint32_t* pdwStatus);

// Calling convention, export marker and status values shared by every
// exported function.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define MORVELAN_STDCALL __stdcall
#else
#define MORVELAN_STDCALL
#endif

#define MORVELAN_EXPORT extern "C" __attribute__((visibility("default")))

// Values of the status word that most exports take as their last argument.
enum MorvelanStatus : uint32_t {
    MV_STATUS_SUCCESS = 0,
    MV_STATUS_NOT_FOUND = 1,        // table, row or record missing, empty or not exactly one
    MV_STATUS_FAILED = 2,           // no more specific reason; pre-set on entry by several families
    MV_STATUS_INVALID_INPUT = 3,
    MV_STATUS_NO_MEMORY = 5,
    MV_STATUS_SERVER_DB_ERROR = 10, // patch-management functions
    MV_STATUS_STORE_ERROR = 11,     // open, create table, SQL error, failed pelmor call
    MV_STATUS_PMS_GUID_EXISTS = 12,
    MV_STATUS_PMS_IS_PARENT = 13,
    MV_STATUS_PMS_NAME_EXISTS = 14,
};

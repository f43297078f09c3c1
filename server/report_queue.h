// Report-merging task queue: one row of rpt_merging_task per task.
#pragma once

#include <cstdint>
#include <vector>

#include "exports/morvelan_api.h"

constexpr uint32_t kReportDataSize = 787;

#pragma pack(push, 1)
struct RPT_PROC_TASK {
    char client_guid[40];  // NUL-terminated within its size
    int32_t emergency_id;
    int32_t task_id;       // given by the server
    int32_t retry_count;
    uint8_t rpt_data[kReportDataSize];
};
static_assert(sizeof(RPT_PROC_TASK) == 839, "RPT_PROC_TASK is 839 bytes");

// One busy client; only szClientGuid is read.
struct RPT_CLIENT_ENTRY {
    char szClientGuid[40];
    uint8_t reserved[4];
};
static_assert(sizeof(RPT_CLIENT_ENTRY) == 44, "RPT_CLIENT_ENTRY is 44 bytes");
#pragma pack(pop)

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL AddTaskToReportQueue(const RPT_PROC_TASK* pTask,
                                                              uint32_t* pdwStatus);
// A task of a client that is not in the busy list.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetAvailabeRptProcTask(
    const std::vector<RPT_CLIENT_ENTRY>* pBusyClients, RPT_PROC_TASK* pTask, uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetNextRptProcTaskForClient(const char* szClientGuid,
                                                                     RPT_PROC_TASK* pTask,
                                                                     uint32_t* pdwStatus);
// Deletes the task; once the queue is empty, resets its task-id counter
// where the table lock can be had within a few seconds.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL RemoveRptProcTask(const uint32_t* pdwTaskId,
                                                           uint32_t* pdwStatus);
// Queues the task again under a new id with its retry count raised by one;
// status 1 when no row has the id.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL ReAddTaskToReportQueue(const uint32_t* pdwTaskId,
                                                                uint32_t* pdwStatus);

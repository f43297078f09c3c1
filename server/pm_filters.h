// Filters of patch-management servers: the products, patch categories and
// languages whose patches each server synchronises, kept as selections of
// the server database's master lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exports/morvelan_api.h"

// Items hold standard strings and so keep their natural alignment: a
// packed standard string would be a misaligned object.
struct PM_PRODUCT_FILTER_ITEM {
    std::string product_guid;  // "All" marks the pseudo-product
    std::string product_name;
    std::string parent_guid;
    std::string product_type;
    uint8_t EnableForSync = 0;  // 1: the server synchronises the product
};

struct PM_CATEGORY_FILTER_ITEM {
    std::string category_guid;
    std::string category_name;
    uint8_t EnableForSync = 0;
};

struct PM_LANGUAGE_FILTER_ITEM {
    int32_t language_id = 0;
    std::string language;
    uint8_t EnableForSync = 0;
};

// Caller-owned lists; reserved belongs to the caller and is never touched.
struct PM_PRODUCT_FILTER_LIST {
    uint8_t reserved[28];
    std::vector<PM_PRODUCT_FILTER_ITEM> items;
};

struct PM_CATEGORY_FILTER_LIST {
    uint8_t reserved[28];
    std::vector<PM_CATEGORY_FILTER_ITEM> items;
};

struct PM_LANGUAGE_FILTER_LIST {
    uint8_t reserved[28];
    std::vector<PM_LANGUAGE_FILTER_ITEM> items;
};

// Stores the enabled items of the lists as the server's selections. Mode
// "update" replaces the server's selections (all or nothing); mode "new"
// also inserts or updates every item in the master lists; any other mode
// only adds selections. An enabled "All" product is not stored itself: it
// selects the next product with a GUID.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL UpdatePatchMgmtFilters(
    const std::string* serverGuid, const PM_PRODUCT_FILTER_LIST* products,
    const PM_CATEGORY_FILTER_LIST* categories, const PM_LANGUAGE_FILTER_LIST* languages,
    const std::string* mode, uint32_t* pdwStatus);

// Fills the lists' items with every master item, EnableForSync 1 where the
// server selects it; status 1 when a master list is empty.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetPatchMgmtFilters(std::string serverGuid,
                                                             PM_PRODUCT_FILTER_LIST* products,
                                                             PM_CATEGORY_FILTER_LIST* categories,
                                                             PM_LANGUAGE_FILTER_LIST* languages,
                                                             uint32_t* pdwStatus);

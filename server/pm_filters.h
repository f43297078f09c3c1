// Filters of patch-management servers: the products, patch categories and
// languages whose patches each server synchronises, kept as selections of
// the server database's master lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exports/morvelan_api.h"

// Items and lists cross the exported interface byte-packed: each member
// directly follows the one before it, and the items of a list follow one
// another without gaps.
#pragma pack(push, 1)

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

#pragma pack(pop)

// Places of the members; with this platform's 32-byte strings the items
// take 129, 65 and 37 bytes and each list's items follow its 28 reserved
// bytes.
namespace pm_filter_layout {
constexpr size_t kText = sizeof(std::string);
constexpr size_t kReserved = 28;
}  // namespace pm_filter_layout

static_assert(offsetof(PM_PRODUCT_FILTER_ITEM, product_name) == pm_filter_layout::kText &&
                  offsetof(PM_PRODUCT_FILTER_ITEM, parent_guid) == 2 * pm_filter_layout::kText &&
                  offsetof(PM_PRODUCT_FILTER_ITEM, product_type) == 3 * pm_filter_layout::kText &&
                  offsetof(PM_PRODUCT_FILTER_ITEM, EnableForSync) == 4 * pm_filter_layout::kText &&
                  sizeof(PM_PRODUCT_FILTER_ITEM) == 4 * pm_filter_layout::kText + 1,
              "PM_PRODUCT_FILTER_ITEM is packed");
static_assert(offsetof(PM_CATEGORY_FILTER_ITEM, category_name) == pm_filter_layout::kText &&
                  offsetof(PM_CATEGORY_FILTER_ITEM, EnableForSync) ==
                      2 * pm_filter_layout::kText &&
                  sizeof(PM_CATEGORY_FILTER_ITEM) == 2 * pm_filter_layout::kText + 1,
              "PM_CATEGORY_FILTER_ITEM is packed");
static_assert(offsetof(PM_LANGUAGE_FILTER_ITEM, language) == 4 &&
                  offsetof(PM_LANGUAGE_FILTER_ITEM, EnableForSync) ==
                      4 + pm_filter_layout::kText &&
                  sizeof(PM_LANGUAGE_FILTER_ITEM) == 4 + pm_filter_layout::kText + 1,
              "PM_LANGUAGE_FILTER_ITEM is packed");
static_assert(offsetof(PM_PRODUCT_FILTER_LIST, items) == pm_filter_layout::kReserved &&
                  sizeof(PM_PRODUCT_FILTER_LIST) ==
                      pm_filter_layout::kReserved + sizeof(std::vector<PM_PRODUCT_FILTER_ITEM>),
              "PM_PRODUCT_FILTER_LIST is packed");
static_assert(offsetof(PM_CATEGORY_FILTER_LIST, items) == pm_filter_layout::kReserved &&
                  sizeof(PM_CATEGORY_FILTER_LIST) ==
                      pm_filter_layout::kReserved + sizeof(std::vector<PM_CATEGORY_FILTER_ITEM>),
              "PM_CATEGORY_FILTER_LIST is packed");
static_assert(offsetof(PM_LANGUAGE_FILTER_LIST, items) == pm_filter_layout::kReserved &&
                  sizeof(PM_LANGUAGE_FILTER_LIST) ==
                      pm_filter_layout::kReserved + sizeof(std::vector<PM_LANGUAGE_FILTER_ITEM>),
              "PM_LANGUAGE_FILTER_LIST is packed");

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

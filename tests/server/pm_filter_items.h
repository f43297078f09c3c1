// Filter items of the tests, their texts assigned member by member: a text
// member brace-initialised from a literal would be built by std::string's
// constructor template, which units with the alignment check share
// (tests/support/packed_member.h).
#pragma once

#include <cstdint>

#include "server/pm_filters.h"

inline PM_PRODUCT_FILTER_ITEM Product(const char* guid, uint8_t enabled, const char* name = "",
                                      const char* parent = "", const char* type = "") {
    PM_PRODUCT_FILTER_ITEM item;
    item.product_guid = guid;
    item.product_name = name;
    item.parent_guid = parent;
    item.product_type = type;
    item.EnableForSync = enabled;
    return item;
}

inline PM_CATEGORY_FILTER_ITEM Category(const char* guid, uint8_t enabled, const char* name = "") {
    PM_CATEGORY_FILTER_ITEM item;
    item.category_guid = guid;
    item.category_name = name;
    item.EnableForSync = enabled;
    return item;
}

inline PM_LANGUAGE_FILTER_ITEM Language(int32_t id, uint8_t enabled, const char* name = "") {
    PM_LANGUAGE_FILTER_ITEM item;
    item.language_id = id;
    item.language = name;
    item.EnableForSync = enabled;
    return item;
}

#include "server/pm_filters.h"

#include <utility>

#include <mysql++/exceptions.h>

#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "database/record_set.h"
#include "database/server_statements.h"
#include "server/pm_filter_queries.h"
#include "server/server_call.h"
#include "server/server_connection.h"
#include "server/server_named_lock.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kUpdateName[] = "UpdatePatchMgmtFilters";
constexpr char kGetName[] = "GetPatchMgmtFilters";

constexpr char kModeUpdate[] = "update";
constexpr char kModeNew[] = "new";
constexpr char kAllProducts[] = "All";
constexpr uint8_t kEnabled = 1;

// One lock for every replacement in the database: the deletes lock the
// gaps next to a server's rows, so replacements of neighbouring servers
// deadlock too.
constexpr char kReplaceLock[] = "pm_sync_replace";
constexpr int kReplaceLockWaitSeconds = 20;
constexpr char kDeleteProducts[] = "delete from pm_sync_products where pm_server_guid=%Q;";
constexpr char kDeleteCategories[] = "delete from pm_sync_categories where pm_server_guid=%Q;";
constexpr char kDeleteLanguages[] = "delete from pm_sync_languages where pm_server_guid=%Q;";

constexpr char kFindProduct[] = "select * from pm_products where product_guid = %Q;";
constexpr char kUpdateProduct[] =
    "Update pm_products set product_name = %Q, parent_guid = %Q, product_type = %Q Where "
    "product_guid = %Q;";
constexpr char kInsertProduct[] =
    "insert into pm_products(product_guid, product_name, parent_guid, product_type)  values "
    "(%Q, %Q, %Q, %Q);";
constexpr char kSelectProduct[] =
    "insert into pm_sync_products(product_guid, pm_server_guid) values (%Q, %Q) on duplicate key "
    "update product_guid=product_guid;";

constexpr char kFindCategory[] =
    "select * from pm_patch_categories_master where category_guid = %Q;";
constexpr char kUpdateCategory[] =
    "Update pm_patch_categories_master set category_name = %Q Where category_guid = %Q;";
constexpr char kInsertCategory[] =
    "insert into pm_patch_categories_master(category_guid, category_name) values (%Q, %Q);";
constexpr char kSelectCategory[] =
    "insert into pm_sync_categories(category_guid, pm_server_guid) values (%Q, %Q) on duplicate "
    "key update category_guid=category_guid;";

constexpr char kFindLanguage[] = "select * from pm_languages where language_id = %d;";
constexpr char kUpdateLanguage[] = "Update pm_languages set language = %Q Where language_id = %d;";
constexpr char kInsertLanguage[] = "insert into pm_languages(language_id, language) values (%d, %Q);";
constexpr char kSelectLanguage[] =
    "insert into pm_sync_languages(language_id, pm_server_guid) values (%d, %Q) on duplicate key "
    "update language_id=language_id;";

// Formats and runs statements on one connection and keeps the text of the
// last one for the failure log.
class StatementRunner {
public:
    explicit StatementRunner(mysqlpp::Connection& connection) : connection_(connection) {}

    template <typename... Args>
    CppMySqlTable Select(const char* format, Args... args) {
        return RunSelect(Format(format, args...), connection_);
    }
    // A statement that writes: its lock waits are bounded.
    template <typename... Args>
    void Run(const char* format, Args... args) {
        RunWrite(connection_, Format(format, args...));
    }
    const char* LastStatement() const { return last_ != nullptr ? last_ : ""; }

private:
    template <typename... Args>
    const char* Format(const char* format, Args... args) {
        last_ = buffer_.Format(format, args...);
        if (last_ == nullptr) throw RecordSetError("Cannot allocate memory");
        return last_;
    }

    mysqlpp::Connection& connection_;
    SqlFormatBuffer buffer_;
    const char* last_ = nullptr;
};

void UpsertProduct(StatementRunner& sql, const PM_PRODUCT_FILTER_ITEM& product) {
    const char* guid = product.product_guid.c_str();
    if (sql.Select(kFindProduct, guid).RowCount() > 0) {
        sql.Run(kUpdateProduct, product.product_name.c_str(), product.parent_guid.c_str(),
                product.product_type.c_str(), guid);
    } else {
        sql.Run(kInsertProduct, guid, product.product_name.c_str(), product.parent_guid.c_str(),
                product.product_type.c_str());
    }
}

// An enabled product sets the carry; the carry selects the next product
// with a GUID other than "All" and is then cleared.
void WriteProducts(StatementRunner& sql, const std::vector<PM_PRODUCT_FILTER_ITEM>& products,
                   const std::string& serverGuid, bool newMode) {
    bool carry = false;
    for (const PM_PRODUCT_FILTER_ITEM& product : products) {
        if (product.product_guid.empty()) {
            MV_LOG(LOG_LEVEL_WARNING, kUpdateName, "Product GUID is empty for product: %s.",
                   product.product_name.c_str());
            continue;
        }
        if (newMode) UpsertProduct(sql, product);
        if (product.EnableForSync == kEnabled) carry = true;
        if (!carry) continue;
        // compare, not the operator== template that units compiled with the
        // alignment check share: this packed text may be unaligned.
        if (product.product_guid.compare(kAllProducts) == 0) {
            MV_LOG(LOG_LEVEL_DETAIL, kUpdateName, "No Product GUID is associated with All. Continue");
            continue;
        }
        sql.Run(kSelectProduct, product.product_guid.c_str(), serverGuid.c_str());
        carry = false;
    }
}

void WriteCategories(StatementRunner& sql, const std::vector<PM_CATEGORY_FILTER_ITEM>& categories,
                     const std::string& serverGuid, bool newMode) {
    for (const PM_CATEGORY_FILTER_ITEM& category : categories) {
        const char* guid = category.category_guid.c_str();
        if (category.category_guid.empty()) {
            MV_LOG(LOG_LEVEL_WARNING, kUpdateName, "Category GUID is empty for category: %s.",
                   category.category_name.c_str());
            continue;
        }
        if (newMode) {
            const char* name = category.category_name.c_str();
            if (sql.Select(kFindCategory, guid).RowCount() > 0) {
                sql.Run(kUpdateCategory, name, guid);
            } else {
                sql.Run(kInsertCategory, guid, name);
            }
        }
        if (category.EnableForSync == kEnabled) sql.Run(kSelectCategory, guid, serverGuid.c_str());
    }
}

void WriteLanguages(StatementRunner& sql, const std::vector<PM_LANGUAGE_FILTER_ITEM>& languages,
                    const std::string& serverGuid, bool newMode) {
    for (const PM_LANGUAGE_FILTER_ITEM& language : languages) {
        const int id = language.language_id;
        if (newMode) {
            const char* name = language.language.c_str();
            if (sql.Select(kFindLanguage, id).RowCount() > 0) {
                sql.Run(kUpdateLanguage, name, id);
            } else {
                sql.Run(kInsertLanguage, id, name);
            }
        }
        if (language.EnableForSync == kEnabled) sql.Run(kSelectLanguage, id, serverGuid.c_str());
    }
}

// Runs the statements of the lists' items: upserts into the master lists
// in mode "new", then the enabled items as selections.
void WriteItems(StatementRunner& sql, const std::string& serverGuid,
                const PM_PRODUCT_FILTER_LIST& products, const PM_CATEGORY_FILTER_LIST& categories,
                const PM_LANGUAGE_FILTER_LIST& languages, bool newMode) {
    WriteProducts(sql, products.items, serverGuid, newMode);
    WriteCategories(sql, categories.items, serverGuid, newMode);
    WriteLanguages(sql, languages.items, serverGuid, newMode);
}

// Replaces the server's selections in one transaction, so that a failure
// part-way leaves the old selections in place. Replacements take the named
// lock first and so run one at a time instead of deadlocking each other;
// the lock is released only after the commit or the rollback. False, with
// nothing run, when the lock is not obtained.
bool ReplaceFilters(StatementRunner& sql, mysqlpp::Connection& connection,
                    const std::string& serverGuid, const PM_PRODUCT_FILTER_LIST& products,
                    const PM_CATEGORY_FILTER_LIST& categories,
                    const PM_LANGUAGE_FILTER_LIST& languages) {
    ServerNamedLock lock(connection, kReplaceLock, kReplaceLockWaitSeconds);
    if (!lock.Held()) return false;
    sql.Run("start transaction;");
    try {
        sql.Run(kDeleteProducts, serverGuid.c_str());
        sql.Run(kDeleteCategories, serverGuid.c_str());
        sql.Run(kDeleteLanguages, serverGuid.c_str());
        WriteItems(sql, serverGuid, products, categories, languages, false);
        sql.Run("commit;");
    } catch (...) {
        RollbackQuietly(connection);
        throw;
    }
    return true;
}

// Mode "update" replaces the selections; false when its lock is not
// obtained.
bool WriteFilters(StatementRunner& sql, mysqlpp::Connection& connection,
                  const std::string& serverGuid, const PM_PRODUCT_FILTER_LIST& products,
                  const PM_CATEGORY_FILTER_LIST& categories,
                  const PM_LANGUAGE_FILTER_LIST& languages, const std::string& mode) {
    if (mode == kModeUpdate) {
        return ReplaceFilters(sql, connection, serverGuid, products, categories, languages);
    }
    WriteItems(sql, serverGuid, products, categories, languages, mode == kModeNew);
    return true;
}

// Fields are read by their column names; a SQL NULL reads as the empty
// text.
std::string Text(IRecordSet& rows, const char* column) {
    const char* value = rows.Value(column);
    return value != nullptr ? value : "";
}

uint8_t Flag(IRecordSet& rows) { return static_cast<uint8_t>(rows.IntValue("EnableForSync", 0)); }

void ReadProduct(IRecordSet& rows, PM_PRODUCT_FILTER_ITEM& item) {
    item.product_guid = Text(rows, "product_guid");
    item.product_name = Text(rows, "product_name");
    item.parent_guid = Text(rows, "parent_guid");
    item.product_type = Text(rows, "product_type");
    item.EnableForSync = Flag(rows);
}

void ReadCategory(IRecordSet& rows, PM_CATEGORY_FILTER_ITEM& item) {
    item.category_guid = Text(rows, "category_guid");
    item.category_name = Text(rows, "category_name");
    item.EnableForSync = Flag(rows);
}

void ReadLanguage(IRecordSet& rows, PM_LANGUAGE_FILTER_ITEM& item) {
    item.language_id = rows.IntValue("language_id", 0);
    item.language = Text(rows, "language");
    item.EnableForSync = Flag(rows);
}

struct ItemQuery {
    const char* sql;
    const char* noRowText;
    const char* countFormat;
};

constexpr ItemQuery kProductQuery{kReadProducts, "PMProducts:: No record Found, so returning.",
                                  "Number of Products found = %d"};
constexpr ItemQuery kCategoryQuery{kReadCategories,
                                   "PMCategories:: No record Found, so returning.",
                                   "Number of Categories found = %d"};
constexpr ItemQuery kLanguageQuery{kReadLanguages, "PMLanguages:: No record Found, so returning.",
                                   "Number of Languages found = %d"};

// Appends one item per row; false when the master list is empty.
template <typename Item>
bool ReadItems(StatementRunner& sql, const ItemQuery& query, const std::string& serverGuid,
               void (*read)(IRecordSet&, Item&), std::vector<Item>& items) {
    CppMySqlTable rows = sql.Select(query.sql, serverGuid.c_str());
    const int32_t count = rows.RowCount();
    if (count == 0) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "%s", query.noRowText);
        return false;
    }
    MV_LOG(LOG_LEVEL_DETAIL, kGetName, query.countFormat, static_cast<int>(count));
    for (int32_t row = 0; row < count; ++row) {
        rows.SelectRow(row);
        Item item;
        read(rows, item);
        items.push_back(std::move(item));
    }
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL UpdatePatchMgmtFilters(const std::string* serverGuid,
                                                const PM_PRODUCT_FILTER_LIST* products,
                                                const PM_CATEGORY_FILTER_LIST* categories,
                                                const PM_LANGUAGE_FILTER_LIST* languages,
                                                const std::string* mode, uint32_t* pdwStatus) try {
    const ServerCall call = ServerCall::Enter(kUpdateName, pdwStatus);
    if (products == nullptr || categories == nullptr || languages == nullptr || mode == nullptr ||
        mode->empty() || serverGuid == nullptr || serverGuid->empty()) {
        return call.Refuse("Invalid parameter.");
    }
    PelmorConnection connection;
    if (!call.Open(connection)) return false;
    StatementRunner sql(*connection);
    try {
        if (!WriteFilters(sql, *connection, *serverGuid, *products, *categories, *languages,
                          *mode)) {
            MV_LOG(LOG_LEVEL_ERROR, kUpdateName, "Lock %s not obtained.", kReplaceLock);
            return call.Fail(MV_STATUS_SERVER_DB_ERROR);
        }
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, "Query = %s", sql.LastStatement());
    }
    return call.Succeeded(connection, LOG_LEVEL_ERROR, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL GetPatchMgmtFilters(std::string serverGuid,
                                             PM_PRODUCT_FILTER_LIST* products,
                                             PM_CATEGORY_FILTER_LIST* categories,
                                             PM_LANGUAGE_FILTER_LIST* languages,
                                             uint32_t* pdwStatus) try {
    const ServerCall call = ServerCall::Enter(kGetName, pdwStatus);
    if (serverGuid.empty() || products == nullptr || categories == nullptr || languages == nullptr) {
        return call.Refuse();
    }
    products->items.clear();
    categories->items.clear();
    languages->items.clear();
    PelmorConnection connection;
    if (!call.Open(connection)) return false;
    StatementRunner sql(*connection);
    try {
        if (!ReadItems(sql, kProductQuery, serverGuid, ReadProduct, products->items) ||
            !ReadItems(sql, kCategoryQuery, serverGuid, ReadCategory, categories->items) ||
            !ReadItems(sql, kLanguageQuery, serverGuid, ReadLanguage, languages->items)) {
            return call.Fail(MV_STATUS_NOT_FOUND);
        }
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, "Query: %s", sql.LastStatement());
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Success.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

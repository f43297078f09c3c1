// A server's filter read and replaced through the library, against the bare
// client doing the same work with a connection per call: the read runs the
// same three statements and copies every row into the items; the
// replace deletes the selections and inserts the enabled items one by one
// in a transaction. Needs the test server's PELMOR_DB_* settings.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <string>
#include <vector>

#include "bench/bare_mysql.h"
#include "bench/ratio_reporter.h"
#include "server/pm_filter_queries.h"
#include "server/pm_filters.h"

namespace {

constexpr char kServer[] = "BENCH-SERVER";
constexpr int kProducts = 200;
constexpr int kCategories = 40;
constexpr int kLanguages = 20;

std::string Guid(const char* prefix, int number) { return prefix + std::to_string(number); }

// Master lists of the sizes above; the server selects every other item.
bool PrepareServer(benchmark::State& state) {
    MYSQL* mysql = ConnectWithSchema(state);
    if (mysql == nullptr) return false;
    RunBare(mysql, "truncate table pm_products; truncate table pm_patch_categories_master; "
                   "truncate table pm_languages; truncate table pm_sync_products; "
                   "truncate table pm_sync_categories; truncate table pm_sync_languages;");
    std::string sql;
    for (int i = 0; i < kProducts; ++i) {
        sql += "insert into pm_products values ('" + Guid("P", i) + "', 'Product " +
               std::to_string(i) + "', 'ROOT', 'application');";
        if (i % 2 == 0) {
            sql += "insert into pm_sync_products values ('" + Guid("P", i) + "', '" + kServer + "');";
        }
    }
    for (int i = 0; i < kCategories; ++i) {
        sql += "insert into pm_patch_categories_master values ('" + Guid("C", i) + "', 'Category');";
        if (i % 2 == 0) {
            sql += "insert into pm_sync_categories values ('" + Guid("C", i) + "', '" + kServer + "');";
        }
    }
    for (int i = 0; i < kLanguages; ++i) {
        sql += "insert into pm_languages values (" + std::to_string(i) + ", 'Language');";
        if (i % 2 == 0) {
            sql += "insert into pm_sync_languages values (" + std::to_string(i) + ", '" + kServer +
                   "');";
        }
    }
    RunBare(mysql, sql.c_str());
    mysql_close(mysql);
    return true;
}

// The statement with the bench server's GUID in place of its %Q.
std::string ForServer(const char* query) {
    std::string sql = query;
    sql.replace(sql.find("%Q"), 2, std::string("'") + kServer + "'");
    return sql;
}

std::string Cell(MYSQL_ROW row, int column) { return row[column] != nullptr ? row[column] : ""; }

template <typename Item, typename Fill>
void ReadBare(MYSQL* mysql, const std::string& sql, std::vector<Item>& items, Fill fill) {
    mysql_query(mysql, sql.c_str());
    MYSQL_RES* result = mysql_store_result(mysql);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        Item item;
        fill(row, item);
        items.push_back(item);
    }
    mysql_free_result(result);
}

void BM_GetPatchMgmtFilters(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    PM_PRODUCT_FILTER_LIST products{};
    PM_CATEGORY_FILTER_LIST categories{};
    PM_LANGUAGE_FILTER_LIST languages{};
    uint32_t status = 0;
    for (auto _ : state) {
        GetPatchMgmtFilters(kServer, &products, &categories, &languages, &status);
    }
    if (status != 0 || products.items.size() != kProducts) state.SkipWithError("the read failed");
}

void BM_GetPatchMgmtFilters_BareOpenPerCall(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    PM_PRODUCT_FILTER_LIST products{};
    PM_CATEGORY_FILTER_LIST categories{};
    PM_LANGUAGE_FILTER_LIST languages{};
    for (auto _ : state) {
        products.items.clear();
        categories.items.clear();
        languages.items.clear();
        MYSQL* mysql = ConnectBare();
        ReadBare(mysql, ForServer(kReadProducts),
                 products.items, [](MYSQL_ROW row, PM_PRODUCT_FILTER_ITEM& item) {
                     item.product_guid = Cell(row, 0);
                     item.product_name = Cell(row, 1);
                     item.parent_guid = Cell(row, 2);
                     item.product_type = Cell(row, 3);
                     item.EnableForSync = static_cast<uint8_t>(std::atoi(row[4]));
                 });
        ReadBare(mysql, ForServer(kReadCategories),
                 categories.items, [](MYSQL_ROW row, PM_CATEGORY_FILTER_ITEM& item) {
                     item.category_guid = Cell(row, 0);
                     item.category_name = Cell(row, 1);
                     item.EnableForSync = static_cast<uint8_t>(std::atoi(row[2]));
                 });
        ReadBare(mysql, ForServer(kReadLanguages),
                 languages.items, [](MYSQL_ROW row, PM_LANGUAGE_FILTER_ITEM& item) {
                     item.language_id = std::atoi(row[0]);
                     item.language = Cell(row, 1);
                     item.EnableForSync = static_cast<uint8_t>(std::atoi(row[2]));
                 });
        mysql_close(mysql);
    }
}

// Half of the master items enabled, as the caller would send them.
struct Selection {
    PM_PRODUCT_FILTER_LIST products{};
    PM_CATEGORY_FILTER_LIST categories{};
    PM_LANGUAGE_FILTER_LIST languages{};
};

Selection HalfSelected() {
    Selection selection;
    for (int i = 0; i < kProducts; ++i) {
        PM_PRODUCT_FILTER_ITEM item;
        item.product_guid = Guid("P", i);
        item.EnableForSync = i % 2;
        selection.products.items.push_back(item);
    }
    for (int i = 0; i < kCategories; ++i) {
        PM_CATEGORY_FILTER_ITEM item;
        item.category_guid = Guid("C", i);
        item.EnableForSync = i % 2;
        selection.categories.items.push_back(item);
    }
    for (int i = 0; i < kLanguages; ++i) {
        PM_LANGUAGE_FILTER_ITEM item;
        item.language_id = i;
        item.EnableForSync = i % 2;
        selection.languages.items.push_back(item);
    }
    return selection;
}

void BM_UpdatePatchMgmtFilters(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    const Selection selection = HalfSelected();
    const std::string server = kServer;
    const std::string mode = "update";
    uint32_t status = 0;
    for (auto _ : state) {
        UpdatePatchMgmtFilters(&server, &selection.products, &selection.categories,
                               &selection.languages, &mode, &status);
    }
    if (status != 0) state.SkipWithError("the update failed");
}

void BM_UpdatePatchMgmtFilters_BareOpenPerCall(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    const Selection selection = HalfSelected();
    const std::string server = std::string("'") + kServer + "'";
    for (auto _ : state) {
        MYSQL* mysql = ConnectBare();
        RunBareBounded(mysql, "start transaction;");
        RunBareBounded(mysql, "delete from pm_sync_products where pm_server_guid=" + server + ";");
        RunBareBounded(mysql, "delete from pm_sync_categories where pm_server_guid=" + server + ";");
        RunBareBounded(mysql, "delete from pm_sync_languages where pm_server_guid=" + server + ";");
        for (const auto& item : selection.products.items) {
            if (item.EnableForSync != 1) continue;
            RunBareBounded(mysql, "insert into pm_sync_products values ('" + item.product_guid +
                                      "', " + server + ");");
        }
        for (const auto& item : selection.categories.items) {
            if (item.EnableForSync != 1) continue;
            RunBareBounded(mysql, "insert into pm_sync_categories values ('" +
                                      item.category_guid + "', " + server + ");");
        }
        for (const auto& item : selection.languages.items) {
            if (item.EnableForSync != 1) continue;
            RunBareBounded(mysql, "insert into pm_sync_languages values (" +
                                      std::to_string(item.language_id) + ", " + server + ");");
        }
        RunBareBounded(mysql, "commit;");
        mysql_close(mysql);
    }
}

BENCHMARK(BM_GetPatchMgmtFilters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetPatchMgmtFilters_BareOpenPerCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePatchMgmtFilters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdatePatchMgmtFilters_BareOpenPerCall)->Unit(benchmark::kMicrosecond);

// MySQL++'s stored result copies every row into row objects of its own,
// which the bare client does not.
[[maybe_unused]] const int registered =
    RegisterBenchmarkPair({"BM_GetPatchMgmtFilters", "BM_GetPatchMgmtFilters_BareOpenPerCall",
                           1.20, false}) +
    RegisterBenchmarkPair({"BM_UpdatePatchMgmtFilters",
                           "BM_UpdatePatchMgmtFilters_BareOpenPerCall", 1.15, false});

}  // namespace

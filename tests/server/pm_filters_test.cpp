// Filters of patch-management servers against the test server: the
// selections stored by mode, the carry of "All", and the master lists read
// back with their flags.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <mysql++/mysql++.h>

#include "platform/pelmor/pelmor.h"
#include "platform/pelmor/pelmor_control.h"
#include "platform/quilmora/quilmora.h"
#include "server/pm_filters.h"
#include "server/server_named_lock.h"
#include "tests/server/pm_filter_items.h"
#include "tests/support/packed_member.h"
#include "tests/support/server_fixture.h"

namespace {

// Tests the storing and reading of product, category and language filters for a server against a
// real database. The tests fill the three lists, send them through UpdatePatchMgmtFilters with a
// mode, and then check the selection tables, the master tables or the result of
// GetPatchMgmtFilters. Mode "update" replaces a server's selections, "new" also writes the master
// rows, and other modes just add. Further tests cover the named lock taken by replacements,
// concurrent callers, failures part way and callers that declare the packed records themselves.
// The fixture empties the six tables before each test, and Seed fills them where a test needs
// rows.
constexpr char kServer[] = "S1";
using Texts = std::vector<std::string>;

// A MySQL string literal of text.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += c;
        quoted += c;
    }
    return quoted + "'";
}

struct Filters {
    PM_PRODUCT_FILTER_LIST products{};
    PM_CATEGORY_FILTER_LIST categories{};
    PM_LANGUAGE_FILTER_LIST languages{};
};

// The filter records as a caller of its own build lays them out: byte
// alignment, the items directly after the 28 reserved bytes. The items'
// constructors assign the texts, as tests/server/pm_filter_items.h does.
#pragma pack(push, 1)
struct CallerProduct {
    CallerProduct() = default;
    CallerProduct(const char* guidText, const char* nameText, const char* parentText,
                  const char* typeText, uint8_t flag)
        : enabled(flag) {
        guid = guidText;
        name = nameText;
        parent = parentText;
        type = typeText;
    }
    std::string guid, name, parent, type;
    // Follows the last text without padding. With a std::string of 32 bytes the item takes 4 * 32
    // + 1 = 129 bytes instead of 136, so the second item in a vector starts at an odd address.
    uint8_t enabled;
};
struct CallerCategory {
    CallerCategory() = default;
    CallerCategory(const char* guidText, const char* nameText, uint8_t flag) : enabled(flag) {
        guid = guidText;
        name = nameText;
    }
    std::string guid, name;
    uint8_t enabled;
};
struct CallerLanguage {
    CallerLanguage() = default;
    CallerLanguage(int32_t languageId, const char* nameText, uint8_t flag)
        : id(languageId), enabled(flag) {
        name = nameText;
    }
    // Under byte packing the name starts right after these four bytes, at offset 4, so the string
    // is misaligned even in the first item.
    int32_t id;
    std::string name;
    uint8_t enabled;
};
template <typename Item>
struct CallerList {
    // Puts the vector at offset 28, where normal alignment on a 64-bit platform would move it to
    // 32.
    uint8_t reserved[28];
    std::vector<Item> items;
};
#pragma pack(pop)

struct CallerFilters {
    CallerList<CallerProduct> products{};
    CallerList<CallerCategory> categories{};
    CallerList<CallerLanguage> languages{};
};

// The caller's list as the library's declaration names it.
template <typename Library, typename Caller>
Library* AsLibraryList(Caller& list) {
    // Works only while both declarations agree on sizes and offsets, including those of the items,
    // because the library reads and grows the caller's vector through this pointer. The test that
    // uses it compares the layouts first.
    return reinterpret_cast<Library*>(&list);
}

class PmFiltersTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only, so this one
        // has to stop by itself before it touches the database.
        if (IsSkipped() || HasFailure()) return;
        Truncate({"pm_products", "pm_patch_categories_master", "pm_languages", "pm_sync_products",
                  "pm_sync_categories", "pm_sync_languages"});
    }
    void TearDown() override {
        // Holds for each test of the fixture: the records captured during it must all name this
        // one source file.
        EXPECT_TRUE(logs.AllFrom(".\\morvelan.cpp"));
        ServerTest::TearDown();
    }

    uint32_t Update(const Filters& filters, const std::string& mode,
                    const std::string& server = kServer) {
        // A pattern that is no valid status. If the call forgets to write it, a success trips the
        // agreement check below, and a failure returns a value that no test expects.
        uint32_t status = 0xA5A5A5A5u;
        const uint8_t ok = UpdatePatchMgmtFilters(&server, &filters.products, &filters.categories,
                                                  &filters.languages, &mode, &status);
        EXPECT_EQ(ok != 0, status == 0) << "result and status agree";
        return status;
    }

    // The first column of every row, sorted.
    Texts Column(const std::string& sql) {
        // Values are sorted as text, so that tests need not rely on the server's row order.
        // Numbers are compared as text as well, which puts "-3" before "9".
        Texts values;
        for (const auto& row : Rows(sql)) values.push_back(row[0]);
        std::sort(values.begin(), values.end());
        return values;
    }
    Texts SelectedProducts(const std::string& server = kServer) {
        return Column("select product_guid from pm_sync_products where pm_server_guid = " +
                      Quoted(server) + ";");
    }
    Texts SelectedCategories() {
        return Column("select category_guid from pm_sync_categories where pm_server_guid = 'S1';");
    }
    Texts SelectedLanguages() {
        return Column("select language_id from pm_sync_languages where pm_server_guid = 'S1';");
    }

    // Runs call on a thread of its own while watching for a session of this
    // database that waits for a user-level lock. Such a wait is interrupted
    // (the server then gives the lock's result as NULL) rather than left to
    // run out its bound. True when a wait was seen.
    bool InterruptingLockWaits(const std::function<void()>& call) {
        // Written by the calling thread and read by the polling loop, hence atomic.
        std::atomic<bool> done{false};
        std::thread caller([&] {
            call();
            done = true;
        });
        bool seen = false;
        // Limits the watching, not the call: after 20 seconds the loop stops and the join below
        // still waits for the call to end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            // The filter on the current database leaves alone sessions that wait for a lock in
            // other databases on the same server.
            const auto waiting = Rows("select id from information_schema.processlist where "
                                      "state = 'User lock' and db = database();");
            for (const auto& row : waiting) {
                // Ends the running statement but keeps the session, so the waiting caller gets an
                // answer on a connection that still works.
                Exec("kill query " + row[0] + ";");
                seen = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Has to come before the return, since the thread refers to locals of this function.
        caller.join();
        return seen;
    }

    // Uses plain inserts and so expects empty tables, as SetUp leaves them. A test that seeds more
    // than once has to empty them in between. P0 is selected for both S1 and S2, which lets tests
    // see whether a change for S1 touches its neighbour.
    void Seed() {
        Exec("insert into pm_products values ('P0', 'old', 'root', 'app'), ('P1', 'one', '', ''), "
             "('All', 'All', '', '');"
             "insert into pm_patch_categories_master values ('C0', 'critical'), ('C1', 'security');"
             "insert into pm_languages values (0, 'neutral'), (9, 'English');"
             "insert into pm_sync_products values ('P0', 'S1'), ('P0', 'S2');"
             "insert into pm_sync_categories values ('C0', 'S1');"
             "insert into pm_sync_languages values (0, 'S1');");
    }
};

TEST_F(PmFiltersTest, CarryOfAllSelectsTheNextProductWithAGuid) {
    // An enabled "All" is not selected itself but passes its selection to the next product that
    // has a GUID, whatever that product's own flag says. In the case amid enabled products, P1 is
    // selected by its flag, "All" starts the carry, P2 takes it although it is off, P3 is selected
    // by its flag and P4 gets nothing because the carry is used up. Two "All" items in a row still
    // carry just once.
    const struct {
        const char* name;
        std::vector<PM_PRODUCT_FILTER_ITEM> products;
        Texts selected;
    } cases[] = {
        {"All on, rest off", {Product("All", 1), Product("P1", 0), Product("P2", 0)}, {"P1"}},
        {"All on, next on", {Product("All", 1), Product("P1", 1), Product("P2", 0)}, {"P1"}},
        {"empty GUID passes the carry on",
         {Product("All", 1), Product("", 0, "nameless"), Product("P1", 0)},
         {"P1"}},
        {"All off", {Product("All", 0), Product("P1", 0)}, {}},
        {"an enabled empty GUID carries nothing", {Product("", 1, "x"), Product("P1", 0)}, {}},
        {"All last", {Product("P1", 0), Product("All", 1)}, {}},
        {"All twice", {Product("All", 1), Product("All", 1), Product("P1", 0), Product("P2", 0)},
         {"P1"}},
        {"carry amid enabled products",
         {Product("P1", 1), Product("All", 1), Product("P2", 0), Product("P3", 1), Product("P4", 0)},
         {"P1", "P2", "P3"}},
        {"EnableForSync other than 1 is off", {Product("P1", 2), Product("P2", 1)}, {"P2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Filters filters;
        filters.products.items = c.products;
        // Mode "update" drops the selections of the case before, so each case sees only its own
        // result.
        EXPECT_EQ(Update(filters, "update"), 0u);
        EXPECT_EQ(SelectedProducts(), c.selected);
    }
    // The log is not cleared between the cases, so it is enough that one of them wrote the record.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "UpdatePatchMgmtFilters",
                              "No Product GUID is associated with All. Continue"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdatePatchMgmtFilters", "Exit."));
}

TEST_F(PmFiltersTest, ModeUpdateReplacesOnlyThisServersSelections) {
    Seed();
    Filters filters;
    // The new name must have no effect in this mode, as the check on the master table below
    // confirms.
    filters.products.items = {Product("P1", 1, "renamed?")};
    // C0 is selected by Seed and sent here as off, so it has to disappear while C1 takes its
    // place.
    filters.categories.items = {Category("C1", 1), Category("C0", 0)};
    filters.languages.items = {Language(9, 1), Language(0, 1)};
    ASSERT_EQ(Update(filters, "update"), 0u);
    EXPECT_EQ(SelectedProducts(), Texts{"P1"});
    EXPECT_EQ(SelectedCategories(), Texts{"C1"});
    EXPECT_EQ(SelectedLanguages(), (Texts{"0", "9"}));
    EXPECT_EQ(SelectedProducts("S2"), Texts{"P0"}) << "other servers keep theirs";
    EXPECT_EQ(Column("select product_name from pm_products where product_guid = 'P1';"),
              Texts{"one"})
        << "masters untouched";

    // Empty lists are valid input in this mode and clear the server's selections, while the three
    // master products stay.
    ASSERT_EQ(Update(Filters{}, "update"), 0u);
    EXPECT_EQ(SelectedProducts(), Texts{});
    EXPECT_EQ(SelectedCategories(), Texts{});
    EXPECT_EQ(SelectedLanguages(), Texts{});
    EXPECT_EQ(Rows("select * from pm_products;").size(), 3u);
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmFiltersTest, OtherModesOnlyAddSelections) {
    Seed();
    Filters filters;
    // P0 is already selected and P7 has no master row. The first must not raise a duplicate error,
    // and the second is selected without being added to the masters.
    filters.products.items = {Product("P0", 1), Product("P7", 1, "new name")};
    filters.categories.items = {Category("C1", 1)};
    filters.languages.items = {Language(0, 1)};
    // The mode is compared with its case, so "Update" adds like any unknown word. The second pass
    // sends the same items again, which tests repeated selection for every item.
    for (const char* mode : {"Update", "add"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(Update(filters, mode), 0u) << "selecting a selected item raises no error";
        EXPECT_EQ(SelectedProducts(), (Texts{"P0", "P7"}));
        EXPECT_EQ(SelectedCategories(), (Texts{"C0", "C1"}));
        EXPECT_EQ(SelectedLanguages(), Texts{"0"});
        EXPECT_EQ(Column("select product_guid from pm_products;"), (Texts{"All", "P0", "P1"}));
    }
}

TEST_F(PmFiltersTest, ModeNewInsertsThenUpdatesMasterRowsExactly) {
    // Contains a quote and ends in a backslash, so it breaks the statement if either is left
    // unescaped.
    const std::string server = "S'1\\";
    const char* awkward = "O'Brien \\ 'quoted' \\\\ end";
    Filters filters;
    // "All" gets a master row but no selection, and P1 is selected through the carry although its
    // flag is 0. The item without a GUID is left out of the masters and gives a warning, even
    // though it is enabled.
    filters.products.items = {Product("All", 1, "All"), Product("P1", 0, awkward, "root\\", "t'1"),
                              Product("", 1, "no guid")};
    filters.categories.items = {Category("C1", 0, awkward), Category("", 1, "no category guid")};
    filters.languages.items = {Language(0, 1, "neutral")};
    ASSERT_EQ(Update(filters, "new", server), 0u);
    EXPECT_EQ(Rows("select product_guid, product_name, parent_guid, product_type from pm_products "
                   "order by product_guid;"),
              (std::vector<Texts>{{"All", "All", "", ""}, {"P1", awkward, "root\\", "t'1"}}));
    EXPECT_EQ(Rows("select * from pm_patch_categories_master;"),
              (std::vector<Texts>{{"C1", awkward}}));
    EXPECT_EQ(Rows("select * from pm_languages;"), (std::vector<Texts>{{"0", "neutral"}}));
    EXPECT_EQ(SelectedProducts(server), Texts{"P1"});
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_WARNING, "UpdatePatchMgmtFilters",
                              "Product GUID is empty for product: no guid."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_WARNING, "UpdatePatchMgmtFilters",
                              "Category GUID is empty for category: no category guid."));

    // Sent with the same GUIDs and new texts, so the rows have to be updated in place. The flags
    // are 0, which does not remove the selections stored by the first call.
    filters.products.items = {Product("P1", 0, "second", "p2", "t2")};
    filters.categories.items = {Category("C1", 0, "renamed")};
    filters.languages.items = {Language(0, 0, "Neutral")};
    ASSERT_EQ(Update(filters, "new", server), 0u);
    EXPECT_EQ(Rows("select * from pm_products where product_guid = 'P1';"),
              (std::vector<Texts>{{"P1", "second", "p2", "t2"}}));
    EXPECT_EQ(Rows("select * from pm_patch_categories_master;"),
              (std::vector<Texts>{{"C1", "renamed"}}));
    EXPECT_EQ(Rows("select * from pm_languages;"), (std::vector<Texts>{{"0", "Neutral"}}));
    EXPECT_EQ(SelectedProducts(server), Texts{"P1"}) << "mode new adds, it does not replace";

    Filters read;
    uint32_t status = 2;
    ASSERT_TRUE(GetPatchMgmtFilters(server, &read.products, &read.categories, &read.languages,
                                    &status));
    ASSERT_EQ(read.products.items.size(), 2u);
    for (const auto& item : read.products.items) {
        // The flag is a single byte and can be referred to at any address, while the text in the
        // packed item goes through Aligned first.
        EXPECT_EQ(item.EnableForSync, Aligned(item.product_guid) == "P1" ? 1 : 0)
            << Aligned(item.product_guid);
    }
}

TEST_F(PmFiltersTest, UpdateRefusesMissingListsAndEmptyTexts) {
    Filters f;
    // The last string is left empty on purpose and serves as both the empty mode and the empty
    // GUID.
    const std::string server = kServer, mode = "update", empty;
    const struct {
        const char* name;
        const std::string* server;
        const PM_PRODUCT_FILTER_LIST* products;
        const PM_CATEGORY_FILTER_LIST* categories;
        const PM_LANGUAGE_FILTER_LIST* languages;
        const std::string* mode;
    } cases[] = {
        {"null products", &server, nullptr, &f.categories, &f.languages, &mode},
        {"null categories", &server, &f.products, nullptr, &f.languages, &mode},
        {"null languages", &server, &f.products, &f.categories, nullptr, &mode},
        {"empty mode", &server, &f.products, &f.categories, &f.languages, &empty},
        {"empty GUID", &empty, &f.products, &f.categories, &f.languages, &mode},
        {"null mode", &server, &f.products, &f.categories, &f.languages, nullptr},
        {"null GUID", nullptr, &f.products, &f.categories, &f.languages, &mode},
    };
    for (const auto& c : cases) {
        logs.Clear();
        // Starts at the success value, so the 3 checked below must have been written by the call.
        uint32_t status = 0;
        EXPECT_FALSE(UpdatePatchMgmtFilters(c.server, c.products, c.categories, c.languages, c.mode,
                                            &status))
            << c.name;
        EXPECT_EQ(status, 3u) << c.name;
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdatePatchMgmtFilters", "Invalid parameter."))
            << c.name;
    }
    // All the refusals come before a connection is opened.
    EXPECT_EQ(PelmorOpenCount(), 0u);

    // An open that reports success without a connection is treated as a failed open and gives
    // status 11, not a crash on the null pointer.
    PelmorFailNextOpen(PelmorOpenFault::ReturnNullTrue);
    EXPECT_EQ(Update(f, "update"), 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdatePatchMgmtFilters", "DBOpenMySQLDatabase failed."));
}

TEST_F(PmFiltersTest, FailurePartWayKeepsOldSelectionsInModeUpdateOnly) {
    Seed();
    // Longer than the column takes, so the category insert fails after the product P1 has already
    // been written. That is the half-finished state this test needs.
    const std::string tooLong(300, 'c');
    Filters filters;
    filters.products.items = {Product("P1", 1)};
    filters.categories.items = {Category(tooLong.c_str(), 1)};

    // In this mode the statements succeed or fail together: the product change made before the
    // failing insert is undone and P0 is still selected.
    EXPECT_EQ(Update(filters, "update"), 10u);
    EXPECT_EQ(SelectedProducts(), Texts{"P0"}) << "the old selections stay";
    EXPECT_EQ(SelectedCategories(), Texts{"C0"});
    EXPECT_TRUE(logs.AnyTextContains("MySQL Exception: "));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdatePatchMgmtFilters",
                              "Query = insert into pm_sync_categories(category_guid, pm_server_guid) "
                              "values ('" + tooLong + "', 'S1') on duplicate key update "
                              "category_guid=category_guid;"));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());

    // Without the all-or-nothing handling, the product insert that ran before the failure remains,
    // so P1 joins P0.
    EXPECT_EQ(Update(filters, "add"), 10u);
    EXPECT_EQ(SelectedProducts(), (Texts{"P0", "P1"})) << "other modes keep what ran before";
}

// Must be the same name that the library locks, as its log record below shows. With another name
// the replacement would not wait and the test would fail.
constexpr char kReplaceLock[] = "pm_sync_replace";

// A replacement that cannot take its named lock changes nothing; the lock
// of the same name for another database is no obstacle.
TEST_F(PmFiltersTest, ReplacementWithoutItsNamedLockFailsAndChangesNothing) {
    Seed();
    Filters filters;
    filters.products.items = {Product("P1", 1)};
    filters.categories.items = {Category("C1", 1)};
    // A connection of its own, because MySQL gives a named lock to a session, and the update has
    // to meet it from a different one.
    mysqlpp::Connection* holder = nullptr;
    ASSERT_TRUE(DBOpenMySQLDatabase(&holder));
    uint32_t status = 0;
    {
        ServerNamedLock held(*holder, kReplaceLock, 1);
        ASSERT_TRUE(held.Held());
        // The wait is cut short by the helper, the lock request then gives NULL, and the update
        // reports that as status 10 before it changes a selection.
        EXPECT_TRUE(InterruptingLockWaits([&] { status = Update(filters, "update"); }))
            << "the replacement waits for the lock";
        EXPECT_EQ(status, 10u);
        EXPECT_EQ(SelectedProducts(), Texts{"P0"});
        EXPECT_EQ(SelectedCategories(), Texts{"C0"});
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdatePatchMgmtFilters",
                                  "Lock pm_sync_replace not obtained."));
        // Checked before the "add" call below, since a successful call writes an "Exit." record
        // and would hide a wrong one from the failed update.
        EXPECT_FALSE(logs.Contains(LOG_LEVEL_ERROR, "UpdatePatchMgmtFilters", "Exit."));
        EXPECT_EQ(Update(filters, "add"), 0u) << "only replacements take the lock";
    }
    // The lock is tied to the connection's current database, so after this switch the same name
    // stands for a different lock. The block above has ended by now, so the first lock no longer
    // stands in the way.
    holder->select_db("information_schema");
    {
        ServerNamedLock elsewhere(*holder, kReplaceLock, 1);
        ASSERT_TRUE(elsewhere.Held());
        // No wait is seen and the update succeeds, which shows that the two locks do not collide.
        EXPECT_FALSE(InterruptingLockWaits([&] { status = Update(filters, "update"); }));
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(SelectedProducts(), Texts{"P1"});
    }
    DBCloseMySQLDatabase(&holder);
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// Each replacement is whole: concurrent callers raise no error, and the
// selections end as one caller's.
TEST_F(PmFiltersTest, ConcurrentReplacementsOfOneServerEndAsOneCallersSelection) {
    constexpr int kCallers = 3;
    std::vector<Filters> filters(kCallers);
    std::vector<Texts> expected(kCallers);
    for (int caller = 0; caller < kCallers; ++caller) {
        for (int i = 0; i < 50; ++i) {
            // Steps of 7 modulo 100 give 50 different GUIDs per caller: caller 0 gets P0, P7, P14
            // and so on, and caller 1 starts at P3. The three sets overlap but are not equal, so
            // callers compete for the same rows and the final selection can still be traced to one
            // of them.
            const std::string guid = "P" + std::to_string((i * 7 + caller * 3) % 100);
            filters[caller].products.items.push_back(Product(guid.c_str(), 1));
            expected[caller].push_back(guid);
        }
        // Sorted as text to match what SelectedProducts returns.
        std::sort(expected[caller].begin(), expected[caller].end());
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int caller = 0; caller < kCallers; ++caller) {
        // The caller number is copied, as the loop variable changes while the threads run. The
        // rest is shared by reference and stays alive until the joins below.
        threads.emplace_back([&, caller] {
            const std::string server = kServer, mode = "update";
            for (int round = 0; round < 30; ++round) {
                uint32_t status = 0;
                const Filters& f = filters[caller];
                if (!UpdatePatchMgmtFilters(&server, &f.products, &f.categories, &f.languages,
                                            &mode, &status)) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    const Texts selected = SelectedProducts();
    // A mixture of two callers' items would match none of the lists and give 0. As the lists
    // differ, the count cannot exceed 1.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), selected), 1);
}

// Calls for different servers run side by side and raise no error, also
// where the servers' selections are neighbours in the tables.
TEST_F(PmFiltersTest, ConcurrentCallsForNeighbouringServersRaiseNoError) {
    const Texts servers = {"S1", "S2", "S3", "S4"};
    // The fourth caller uses "add" and so works without the lock that orders the replacements,
    // which brings it into conflict with them in the tables.
    const Texts modes = {"update", "update", "update", "add"};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (size_t caller = 0; caller < servers.size(); ++caller) {
        threads.emplace_back([&, caller] {
            const std::string& mode = modes[caller];
            for (int round = 0; round < 40; ++round) {
                Filters f;
                for (int i = 0; i < 20; ++i) {
                    // Steps of 5 modulo 60 repeat after 12 items, so each list holds 12 different
                    // GUIDs and 8 repeats. Round 0 gives P10, P15 up to P65 and then P10 to P45
                    // again, and round 1 starts at P13. Repeated items within one call must not
                    // raise an error either.
                    const std::string guid = "P" + std::to_string((i * 5 + round * 3) % 60 + 10);
                    f.products.items.push_back(Product(guid.c_str(), 1));
                    f.categories.items.push_back(Category(guid.c_str(), 1));
                    f.languages.items.push_back(Language((i * 5 + round * 3) % 60, 1));
                }
                uint32_t status = 0;
                if (!UpdatePatchMgmtFilters(&servers[caller], &f.products, &f.categories,
                                            &f.languages, &mode, &status)) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Looks at the log as well as the results, so a deadlock that was logged fails the test even
    // if the call finally succeeded.
    EXPECT_FALSE(logs.AnyTextContains("Deadlock"));
}

TEST_F(PmFiltersTest, ReadGivesEveryMasterItemWithItsFlag) {
    Seed();
    // A master row may have NULL texts. They are read as empty strings, which gives "P2||||0"
    // below.
    Exec("insert into pm_products values ('P2', NULL, NULL, NULL);");
    Filters read;
    // Filled with patterns so that the checks at the end can tell whether the call wrote into the
    // reserved bytes.
    std::memset(read.products.reserved, 0xAB, sizeof read.products.reserved);
    std::memset(read.languages.reserved, 0xCD, sizeof read.languages.reserved);
    // A leftover item that must be gone afterwards, as the call replaces the list's contents.
    read.categories.items = {Category("stale", 1)};
    uint32_t status = 2;
    ASSERT_TRUE(GetPatchMgmtFilters(kServer, &read.products, &read.categories, &read.languages,
                                    &status));
    EXPECT_EQ(status, 0u);

    // Each item is flattened into one line of text and sorted, so a single comparison covers all
    // its members without relying on row order. "P0|old|root|app|1" ends in 1 because Seed selects
    // P0 for S1.
    Texts products;
    for (const auto& p : read.products.items) {
        products.push_back(Aligned(p.product_guid) + "|" + Aligned(p.product_name) + "|" +
                           Aligned(p.parent_guid) + "|" + Aligned(p.product_type) + "|" +
                           std::to_string(p.EnableForSync));
    }
    std::sort(products.begin(), products.end());
    EXPECT_EQ(products, (Texts{"All|All|||0", "P0|old|root|app|1", "P1|one|||0", "P2||||0"}));
    Texts categories;
    for (const auto& c : read.categories.items) {
        categories.push_back(Aligned(c.category_guid) + "|" + Aligned(c.category_name) + "|" +
                             std::to_string(c.EnableForSync));
    }
    std::sort(categories.begin(), categories.end());
    EXPECT_EQ(categories, (Texts{"C0|critical|1", "C1|security|0"}));
    Texts languages;
    for (const auto& l : read.languages.items) {
        languages.push_back(std::to_string(l.language_id) + "|" + Aligned(l.language) + "|" +
                            std::to_string(l.EnableForSync));
    }
    std::sort(languages.begin(), languages.end());
    EXPECT_EQ(languages, (Texts{"0|neutral|1", "9|English|0"}));

    for (uint8_t byte : read.products.reserved) EXPECT_EQ(byte, 0xAB);
    for (uint8_t byte : read.languages.reserved) EXPECT_EQ(byte, 0xCD);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "GetPatchMgmtFilters", "Number of Products found = 4"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "GetPatchMgmtFilters", "Number of Categories found = 2"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "GetPatchMgmtFilters", "Number of Languages found = 2"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetPatchMgmtFilters", "Success."));

    // A server without selections is not an error: it gets the full master lists with all flags 0.
    // The size stays 4 although the list was already filled, so a second read does not append.
    ASSERT_TRUE(GetPatchMgmtFilters("no selections", &read.products, &read.categories,
                                    &read.languages, &status));
    EXPECT_EQ(read.products.items.size(), 4u);
    for (const auto& p : read.products.items) {
        EXPECT_EQ(p.EnableForSync, 0) << Aligned(p.product_guid);
    }
    for (const auto& c : read.categories.items) {
        EXPECT_EQ(c.EnableForSync, 0) << Aligned(c.category_guid);
    }
    for (const auto& l : read.languages.items) {
        EXPECT_EQ(l.EnableForSync, 0) << Aligned(l.language_id);
    }
}

// A caller's own declaration of the records agrees with the library's on
// every place, and lists of several items pass both ways through it.
TEST_F(PmFiltersTest, RecordsOfACallersPackedLayoutAreReadAndWrittenInPlace) {
    // Sizes matter as well as offsets, because the size is the step from one item of a vector to
    // the next. An error of one byte would leave the first item readable and spoil the second.
    const struct {
        const char* member;
        size_t caller, library;
    } places[] = {
        {"product item", sizeof(CallerProduct), sizeof(PM_PRODUCT_FILTER_ITEM)},
        {"product_name", offsetof(CallerProduct, name),
         offsetof(PM_PRODUCT_FILTER_ITEM, product_name)},
        {"parent_guid", offsetof(CallerProduct, parent),
         offsetof(PM_PRODUCT_FILTER_ITEM, parent_guid)},
        {"product_type", offsetof(CallerProduct, type),
         offsetof(PM_PRODUCT_FILTER_ITEM, product_type)},
        {"product flag", offsetof(CallerProduct, enabled),
         offsetof(PM_PRODUCT_FILTER_ITEM, EnableForSync)},
        {"category item", sizeof(CallerCategory), sizeof(PM_CATEGORY_FILTER_ITEM)},
        {"category_name", offsetof(CallerCategory, name),
         offsetof(PM_CATEGORY_FILTER_ITEM, category_name)},
        {"category flag", offsetof(CallerCategory, enabled),
         offsetof(PM_CATEGORY_FILTER_ITEM, EnableForSync)},
        {"language item", sizeof(CallerLanguage), sizeof(PM_LANGUAGE_FILTER_ITEM)},
        {"language", offsetof(CallerLanguage, name), offsetof(PM_LANGUAGE_FILTER_ITEM, language)},
        {"language flag", offsetof(CallerLanguage, enabled),
         offsetof(PM_LANGUAGE_FILTER_ITEM, EnableForSync)},
        {"product list", sizeof(CallerList<CallerProduct>), sizeof(PM_PRODUCT_FILTER_LIST)},
        {"product items", offsetof(CallerList<CallerProduct>, items),
         offsetof(PM_PRODUCT_FILTER_LIST, items)},
        {"category items", offsetof(CallerList<CallerCategory>, items),
         offsetof(PM_CATEGORY_FILTER_LIST, items)},
        {"language items", offsetof(CallerList<CallerLanguage>, items),
         offsetof(PM_LANGUAGE_FILTER_LIST, items)},
    };
    // A fatal check, as the casts below would read and write the wrong memory if the layouts
    // differed.
    for (const auto& place : places) ASSERT_EQ(place.library, place.caller) << place.member;

    CallerFilters written;
    // P1 is written with flag 0 and becomes selected through the carry from "All", so it comes
    // back with flag 1 in the read below. Several items are used so that the step between them is
    // tested too.
    written.products.items = {{"All", "All", "", "", 1}, {"P1", "one", "root", "app", 0},
                              {"P2", "two", "P1", "patch", 0}};
    written.categories.items = {{"C1", "critical", 1}, {"C2", "security", 0}};
    written.languages.items = {{9, "English", 0}, {-3, "negative", 1}};
    const std::string server = kServer, mode = "new";
    uint32_t status = 2;
    ASSERT_TRUE(UpdatePatchMgmtFilters(
        &server, AsLibraryList<PM_PRODUCT_FILTER_LIST>(written.products),
        AsLibraryList<PM_CATEGORY_FILTER_LIST>(written.categories),
        AsLibraryList<PM_LANGUAGE_FILTER_LIST>(written.languages), &mode, &status));
    EXPECT_EQ(SelectedProducts(), Texts{"P1"});
    EXPECT_EQ(SelectedCategories(), Texts{"C1"});
    EXPECT_EQ(SelectedLanguages(), Texts{"-3"});

    // Read into fresh lists, whose vectors are filled by the library and later freed by this code
    // under its own item type.
    CallerFilters read;
    std::memset(read.products.reserved, 0xAB, sizeof read.products.reserved);
    std::memset(read.categories.reserved, 0xBC, sizeof read.categories.reserved);
    std::memset(read.languages.reserved, 0xCD, sizeof read.languages.reserved);
    ASSERT_TRUE(GetPatchMgmtFilters(
        kServer, AsLibraryList<PM_PRODUCT_FILTER_LIST>(read.products),
        AsLibraryList<PM_CATEGORY_FILTER_LIST>(read.categories),
        AsLibraryList<PM_LANGUAGE_FILTER_LIST>(read.languages), &status));
    Texts products, categories, languages;
    for (const auto& p : read.products.items) {
        products.push_back(Aligned(p.guid) + "|" + Aligned(p.name) + "|" + Aligned(p.parent) +
                           "|" + Aligned(p.type) + "|" + std::to_string(p.enabled));
    }
    for (const auto& c : read.categories.items) {
        categories.push_back(Aligned(c.guid) + "|" + Aligned(c.name) + "|" +
                             std::to_string(c.enabled));
    }
    for (const auto& l : read.languages.items) {
        languages.push_back(std::to_string(l.id) + "|" + Aligned(l.name) + "|" +
                            std::to_string(l.enabled));
    }
    std::sort(products.begin(), products.end());
    std::sort(categories.begin(), categories.end());
    std::sort(languages.begin(), languages.end());
    EXPECT_EQ(products, (Texts{"All|All|||0", "P1|one|root|app|1", "P2|two|P1|patch|0"}));
    EXPECT_EQ(categories, (Texts{"C1|critical|1", "C2|security|0"}));
    EXPECT_EQ(languages, (Texts{"-3|negative|1", "9|English|0"}));
    for (uint8_t byte : read.products.reserved) EXPECT_EQ(byte, 0xAB);
    for (uint8_t byte : read.categories.reserved) EXPECT_EQ(byte, 0xBC);
    for (uint8_t byte : read.languages.reserved) EXPECT_EQ(byte, 0xCD);
}

TEST_F(PmFiltersTest, AnEmptyMasterListEndsTheReadWithStatus1) {
    // The read goes through products, categories and languages in that order and stops at the
    // first empty master table. With no categories, the 3 products already read stay in the
    // caller's list and the languages are never reached. With no languages, 3 products and 2
    // categories stay.
    const struct {
        const char* emptied;
        const char* text;
        size_t products, categories, languages;
    } cases[] = {
        {"pm_products", "PMProducts:: No record Found, so returning.", 0, 0, 0},
        {"pm_patch_categories_master", "PMCategories:: No record Found, so returning.", 3, 0, 0},
        {"pm_languages", "PMLanguages:: No record Found, so returning.", 3, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emptied);
        // Seed inserts the same rows in each pass, so the master tables are emptied before it, and
        // the selection tables at the end of the loop.
        Truncate({"pm_products", "pm_patch_categories_master", "pm_languages"});
        Seed();
        Truncate({c.emptied});
        Filters read;
        // A leftover that must be cleared even when the read ends before it gets to the languages.
        read.languages.items = {Language(5, 1)};
        uint32_t status = 0;
        EXPECT_FALSE(GetPatchMgmtFilters(kServer, &read.products, &read.categories,
                                         &read.languages, &status));
        EXPECT_EQ(status, 1u);
        EXPECT_EQ(read.products.items.size(), c.products);
        EXPECT_EQ(read.categories.items.size(), c.categories);
        EXPECT_EQ(read.languages.items.size(), c.languages);
        // The log keeps the records of earlier cases, which does no harm here because each case
        // looks for a different text.
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPatchMgmtFilters", c.text));
        Truncate({"pm_sync_products", "pm_sync_categories", "pm_sync_languages"});
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmFiltersTest, ReadRefusalsOpenFailureAndServerErrors) {
    Seed();
    Filters read;
    uint32_t status = 0;
    EXPECT_FALSE(GetPatchMgmtFilters("", &read.products, &read.categories, &read.languages, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_FALSE(GetPatchMgmtFilters(kServer, &read.products, nullptr, &read.languages, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPatchMgmtFilters", "Invalid input to function."));
    // Both refusals happen before a connection is opened.
    EXPECT_EQ(PelmorOpenCount(), 0u);

    // Shows that the lists are cleared after the arguments are accepted but before the open, so a
    // failed open does not leave old items behind.
    read.products.items = {Product("stale", 1)};
    PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
    EXPECT_FALSE(GetPatchMgmtFilters(kServer, &read.products, &read.categories, &read.languages,
                                     &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(read.products.items.empty()) << "emptied before the open";
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPatchMgmtFilters", "DBOpenMySQLDatabase failed."));

    // Only the languages table is missing, so the failure comes in the last of the three reads. A
    // copy left by an interrupted run is dropped first, since the rename would fail on it.
    Exec("drop table if exists pm_languages_away; rename table pm_languages to pm_languages_away;");
    EXPECT_FALSE(GetPatchMgmtFilters(kServer, &read.products, &read.categories, &read.languages,
                                     &status));
    // Renamed back before the checks, because later tests empty this table in their SetUp and need
    // it to exist.
    Exec("rename table pm_languages_away to pm_languages;");
    EXPECT_EQ(status, 10u);
    // The lists read before the failure keep their items, so a caller has to go by the result and
    // not by whether a list is filled.
    EXPECT_EQ(read.products.items.size(), 3u);
    EXPECT_EQ(read.categories.items.size(), 2u);
    EXPECT_TRUE(read.languages.items.empty());
    EXPECT_TRUE(logs.AnyTextContains("MySQL Exception: "));
    EXPECT_TRUE(logs.AnyTextContains("Query: select language_id, language,  EnableForSync from"));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

}  // namespace

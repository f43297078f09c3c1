// Several processes with several threads each on one configuration
// directory: nothing added is lost, every read sees one writer's whole value,
// and every call either succeeds or says that it failed.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "local/bldcfg.h"
#include "local/kxservdb.h"
#include "local/redirected_clients.h"
#include "local/vtr_info.h"
#include "local/vtrurls.h"
#include "tests/support/local_fixture.h"
#include "tests/support/processes.h"

namespace {

// Four processes of four threads make sixteen writers. Writer ids, marks and expected row counts
// below are computed from these two numbers.
constexpr int kProcesses = 4;
constexpr int kThreads = 4;

// Runs body(process, thread) on kThreads threads in each of kProcesses
// processes; true when every body returned true everywhere.
bool RunEverywhere(const std::function<bool(int, int)>& body) {
    // Bodies report through their return value: one false clears the flag of its process, and that
    // process then counts as failed.
    int failures = RunInProcesses(kProcesses, [&](int process) {
        std::atomic<bool> allOk{true};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            // The thread number is captured by value because the loop goes on changing it. The
            // references stay valid since all threads are joined before the lambda returns.
            threads.emplace_back([&, thread] {
                if (!body(process, thread)) allOk = false;
            });
        }
        for (auto& thread : threads) thread.join();
        return allOk.load();
    });
    return failures == 0;
}

using ConcurrencyTest = LocalStoreTest;

// Writers add different amounts, from 1 to 7, so a lost addition changes the sum. The process and
// thread numbers sum to 64 over the sixteen writers with the added ones, and twenty rounds give
// 1280.
TEST_F(ConcurrencyTest, CounterKeepsTheExactSumInOneRow) {
    constexpr int kAdditions = 20;
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        for (int i = 0; i < kAdditions; ++i) {
            uint32_t add = static_cast<uint32_t>(1 + process + thread);
            uint32_t status = 99;
            // A failed call ends the body at once; the sum is worth comparing when every addition
            // reported success.
            if (!UpdateRedirectedClientsCount(&add, &status) || status != 0) return false;
        }
        return true;
    }));
    uint32_t expected = 0;
    for (int process = 0; process < kProcesses; ++process) {
        for (int thread = 0; thread < kThreads; ++thread) expected += (1 + process + thread) * kAdditions;
    }
    EXPECT_EQ(QueryRaw("select RedrctdCnt from RedirctnAccounting;"),
              std::vector<std::string>{std::to_string(expected)});
}

// The text a writer stores: its name repeated, so a mixed value shows.
std::string WriterText(int process, int thread, int round) {
    // A unit such as "p0t0r0;" names its writer and round. With one-digit numbers it has 7
    // characters, and 29 repeats make a text of 203.
    std::string unit = "p" + std::to_string(process) + "t" + std::to_string(thread) + "r" +
                       std::to_string(round) + ";";
    std::string text;
    while (text.size() < 200) text += unit;
    return text;
}

// Takes the text up to the first semicolon as the unit and compares the rest with it piece by
// piece. The last piece may be cut short, so a text read to a fixed length still passes. Text
// without a semicolon, including empty text, fails.
bool IsOneWritersText(const std::string& text) {
    size_t unit = text.find(';');
    if (unit == std::string::npos) return false;
    std::string first = text.substr(0, unit + 1);
    for (size_t at = 0; at < text.size(); at += first.size()) {
        if (text.compare(at, first.size(), first, 0, std::min(first.size(), text.size() - at)) != 0) {
            return false;
        }
    }
    return true;
}

TEST_F(ConcurrencyTest, UrlsOfEachWriterAndOfASharedNumberStayWhole) {
    constexpr int kRounds = 10;
    constexpr int32_t kSharedId = 1000;
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        // Own ids run from 0 to 15, well clear of the shared id 1000.
        const int32_t ownId = process * kThreads + thread;
        char buffer[512];
        for (int round = 0; round < kRounds; ++round) {
            std::string text = WriterText(process, thread, round);
            if (!SetVTRUrl(ownId, text.c_str())) return false;
            // Nobody else writes this id, so the read must return exactly the text just stored.
            if (!GetVTRUrl(ownId, buffer, sizeof buffer) || text != buffer) return false;
            if (!SetVTRUrl(kSharedId, text.c_str())) return false;
            // Another writer may have replaced the shared value since the line above, so the check
            // asks for one writer's whole text and not for this one's.
            if (!GetVTRUrl(kSharedId, buffer, sizeof buffer) || !IsOneWritersText(buffer)) return false;
        }
        return true;
    }));
    // Sixteen own rows and the shared one make 17; a higher count would mean that racing writers
    // inserted the same id twice.
    EXPECT_EQ(QueryRaw("select count(*) from VTRUrls;"),
              std::vector<std::string>{std::to_string(kProcesses * kThreads + 1)});
    for (const std::string& url : QueryRaw("select Url from VTRUrls;")) {
        EXPECT_TRUE(IsOneWritersText(url)) << url;
    }
}

// One handle per process, shared by its threads.
TEST_F(ConcurrencyTest, TypedStoreThroughSharedAndSeparateHandles) {
    constexpr int kRounds = 10;
    constexpr int32_t kSharedId = 1000;
    int failures = RunInProcesses(kProcesses, [](int process) {
        SETTINGS_DB_HANDLE handle = nullptr;
        // The handle is opened inside the child process, so no handle crosses a process boundary.
        // Its threads then use it at the same time.
        if (!OpenDatabase(&handle)) return false;
        std::atomic<bool> allOk{true};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&, thread] {
                // The first number passed to SetDataByType picks the table: 1 is used with own ids
                // and 2 with the shared id, which the row counts at the end tell apart.
                const int32_t ownId = 1 + process * kThreads + thread;
                for (int round = 0; round < kRounds && allOk; ++round) {
                    std::string text = WriterText(process, thread, round);
                    std::vector<char> buffer(512, 0);
                    bool ok = SetDataByType(handle, 1, ownId, kxservdb::kTypeBytes,
                                            static_cast<int32_t>(text.size()), text.data()) &&
                              GetDataByType(handle, 1, ownId, kxservdb::kTypeBytes,
                                            static_cast<int32_t>(text.size()), buffer.data()) &&
                              text == std::string(buffer.data(), text.size());
                    ok = ok && SetDataByType(handle, 2, kSharedId, kxservdb::kTypeBytes,
                                             static_cast<int32_t>(text.size()), text.data());
                    // The buffer still holds this writer's own text, which would pass the check
                    // below even if the read wrote nothing.
                    std::fill(buffer.begin(), buffer.end(), 0);
                    // The stored texts have 203 bytes and 200 are asked for, so the last unit
                    // arrives cut to four characters, which IsOneWritersText accepts.
                    ok = ok && GetDataByType(handle, 2, kSharedId, kxservdb::kTypeBytes, 200,
                                             buffer.data()) &&
                         IsOneWritersText(std::string(buffer.data(), 200));
                    if (!ok) allOk = false;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        // The threads must be joined before the handle is closed. Closing stands first in the
        // condition so that it also happens when a thread has failed.
        return CloseDatabase(handle) && allOk.load();
    });
    EXPECT_EQ(failures, 0);
    // Own ids leave one row per writer, sixteen in all; the shared id leaves one row in the other
    // table.
    EXPECT_EQ(QueryRaw("select count(*) from KXSettings;"),
              std::vector<std::string>{std::to_string(kProcesses * kThreads)});
    EXPECT_EQ(QueryRaw("select count(*) from JWSettings;"), std::vector<std::string>{"1"});
}

// Every byte of the value is the writer's mark, so a mixed value shows.
bool IsUniform(const uint8_t* bytes, size_t size) {
    // Compares with the first byte, so an empty or one-byte value counts as uniform.
    for (size_t i = 1; i < size; ++i) {
        if (bytes[i] != bytes[0]) return false;
    }
    return true;
}

// Marks run from 1 to 16. They differ per writer and from the first values stored before the
// races, 0xAA and 0.
uint8_t WriterMark(int process, int thread) { return static_cast<uint8_t>(1 + process * kThreads + thread); }

TEST_F(ConcurrencyTest, GenericDataReadsAreNeverMissingOrMixed) {
    constexpr int kRounds = 15;
    std::vector<uint8_t> first(2048, 0xAA);
    uint32_t status = 0;
    // The row exists before the race, so the writers replace a value and a read that finds none is
    // a failure.
    ASSERT_TRUE(SetGenericData(9, first.data(), static_cast<uint32_t>(first.size()), &status));
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        std::vector<uint8_t> value(2048, WriterMark(process, thread));
        std::vector<uint8_t> read(2048);
        uint32_t callStatus = 0;
        for (int round = 0; round < kRounds; ++round) {
            if (!SetGenericData(9, value.data(), static_cast<uint32_t>(value.size()), &callStatus)) {
                return false;
            }
            // The value read may be another writer's; what matters is that it is found and that
            // its 2048 bytes carry one mark.
            if (!GetGenericData(9, read.data(), static_cast<uint32_t>(read.size()), &callStatus) ||
                !IsUniform(read.data(), read.size())) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from GenericData;"), std::vector<std::string>{"1"});
}

TEST_F(ConcurrencyTest, BuildRecordReadsAreOneWritersWholeRecord) {
    constexpr int kRounds = 15;
    VTR_BUILD_INFO first{};
    // The first record obeys the same rule as the later ones: the build number is the decimal text
    // of the byte that fills the GUID.
    first.BuildNumber = "0";
    std::memset(first.ProductGUID, 0, sizeof first.ProductGUID);
    uint32_t status = 0;
    ASSERT_TRUE(SetVtrBuildInfo(&first, &status));
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        const uint8_t mark = WriterMark(process, thread);
        VTR_BUILD_INFO mine{};
        mine.BuildNumber = std::to_string(mark);
        std::memset(mine.ProductGUID, mark, sizeof mine.ProductGUID);
        uint32_t callStatus = 0;
        for (int round = 0; round < kRounds; ++round) {
            if (!SetVtrBuildInfo(&mine, &callStatus)) return false;
            VTR_BUILD_INFO read{};
            if (!GetVtrBuildInfo(&read, &callStatus)) return false;
            // Ties the two fields together: a GUID filled with 10 needs the build number "10". A
            // number from one writer beside a GUID from another fails, although each field is
            // whole.
            if (!IsUniform(read.ProductGUID, sizeof read.ProductGUID) ||
                read.BuildNumber != std::to_string(read.ProductGUID[0])) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from VtrBuildInfo;"), std::vector<std::string>{"1"});
}

TEST_F(ConcurrencyTest, WholeFeatureRecordsStayWhole) {
    constexpr int kRounds = 10;
    // No record is stored beforehand, so creating the table is part of the race, and it must still
    // end with one row.
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        VTR_FEATURE_RECORD mine{};
        std::memset(&mine, WriterMark(process, thread), sizeof mine);
        uint32_t status = 0;
        for (int round = 0; round < kRounds; ++round) {
            if (!WriteZDVTRFeatures(&mine, &status)) return false;
            VTR_FEATURE_RECORD read{};
            if (!ReadZDVTRFeatures(&read, &status)) return false;
            // The comparison starts behind the two bytes of shProductType and covers the flags
            // that follow.
            if (!IsUniform(reinterpret_cast<const uint8_t*>(&read) + 2, sizeof read - 2)) return false;
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from VTRFeature;"), std::vector<std::string>{"1"});
}

TEST_F(ConcurrencyTest, FeatureWritesByIdKeepEachWritersLastValue) {
    // Sixteen writers, one feature id each (ids 1 to 17 without 12).
    auto featureOf = [](int process, int thread) {
        int index = process * kThreads + thread + 1;
        // Index 12 and above move up by one to skip the refused id: 12 becomes 13 and 16 becomes
        // 17.
        return index >= 12 ? index + 1 : index;
    };
    EXPECT_TRUE(RunEverywhere([&](int process, int thread) {
        uint32_t status = 0;
        for (int value = 0; value < 6; ++value) {
            // The values written are 0, 1, 0, 1, 0, 3. The 3 comes last and once, so finding 0 or
            // 1 afterwards means that a later value was lost.
            if (!WriteZDVTRFeatureByID(featureOf(process, thread), value % 2 + 2 * (value == 5),
                                       &status)) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from VTRFeature;"), std::vector<std::string>{"1"});
    for (int process = 0; process < kProcesses; ++process) {
        for (int thread = 0; thread < kThreads; ++thread) {
            uint8_t value = 0;
            uint32_t status = 0;
            EXPECT_TRUE(ReadZDVTRFeatureByID(featureOf(process, thread), &value, &status));
            // The writers share one row. A write that put back old values of the other columns
            // would undo a neighbour's 3 and show here.
            EXPECT_EQ(value, 3) << "feature " << featureOf(process, thread);
        }
    }
}

// A record that every writer replaces, reached through its exports: store
// reports whether the call succeeded with status 0, load gives the stored
// value (empty when none can be read). storeEarlierRow fills the table
// before the race: with the record itself where the table has one row, else
// with another id's row, so that the writers race to insert a new id into a
// present table.
struct SharedRecord {
    // Serves as the test's name suffix and as its printed form.
    const char* name;
    // Counts the rows that belong to the record: the whole table where it holds a single row, else
    // the rows of the shared id, so that the earlier row of another id is left out.
    const char* rowsOfRecord;
    std::function<bool()> storeEarlierRow;
    std::function<bool(const std::string&)> store;
    std::function<std::string()> load;
};

constexpr int kWriters = kProcesses * kThreads;
// This id and the next are also written out in the queries of kSharedRecords; change them
// together. The earlier rows use the id one below.
constexpr uint32_t kSharedDataId = 9;
constexpr int32_t kSharedUrlId = 4000;

// Numbers start at 1, one above WriterMark's zero-based arithmetic in no way, because 0 stands for
// the value stored before the race.
int WriterOf(int process, int thread) { return 1 + process * kThreads + thread; }

// Writer 0 prepares the file; writers 1 to kWriters race. Every value has
// the record's full width, so a value of two writers shows.
std::string ValueOf(int writer) {
    // A unit is "writer-10;" for example. The repeats are cut to kMiscInfoBytes, so values of all
    // writers have equal length and a shorter one cannot leave the tail of a longer one unnoticed.
    const std::string unit = "writer-" + std::to_string(writer) + ";";
    std::string value;
    while (value.size() < static_cast<size_t>(kMiscInfoBytes)) value += unit;
    value.resize(kMiscInfoBytes);
    return value;
}

// The setters with their status checked: true when the call succeeded with 0.
bool StoreMiscInfo(const std::string& value) {
    VTR_MISC_INFO info{};
    // Copies as many bytes as Data holds, so the value must be at least that long; ValueOf
    // delivers the full width.
    std::memcpy(info.Data, value.data(), sizeof info.Data);
    uint32_t status = 99;
    const bool ok = SetVtrMiscInfo(&info, &status);
    return ok && status == 0;
}

// The build number is the value, the GUID the value filled up with '#'.
std::string GuidOf(const std::string& value) {
    std::string guid = value;
    // The GUID follows from the build number alone, which lets the load function recompute it and
    // detect a pair that does not belong together.
    guid.resize(kProductGuidBytes, '#');
    return guid;
}

bool StoreBuildInfo(const std::string& value) {
    VTR_BUILD_INFO info{};
    info.BuildNumber = value;
    // The string GuidOf returns lives until the end of this statement, long enough for the copy.
    std::memcpy(info.ProductGUID, GuidOf(value).data(), sizeof info.ProductGUID);
    uint32_t status = 99;
    const bool ok = SetVtrBuildInfo(&info, &status);
    return ok && status == 0;
}

bool StoreGenericData(uint32_t id, const std::string& value) {
    uint32_t status = 99;
    const bool ok =
        SetGenericData(id, value.data(), static_cast<uint32_t>(value.size()), &status);
    return ok && status == 0;
}

// MiscInfo and BuildInfo have one row per table, so their earlier row is the record itself.
// GenericData and Urls are keyed by id, so theirs is a neighbour's row and the race has to insert
// the shared id.
const SharedRecord kSharedRecords[] = {
    {"MiscInfo", "select count(*) from VtrMiscInfo;", [] { return StoreMiscInfo(ValueOf(0)); },
     StoreMiscInfo,
     [] {
         VTR_MISC_INFO info{};
         uint32_t status = 99;
         if (!GetVtrMiscInfo(&info, &status)) return std::string();
         return std::string(reinterpret_cast<const char*>(info.Data), sizeof info.Data);
     }},
    {"BuildInfo", "select count(*) from VtrBuildInfo;",
     [] { return StoreBuildInfo(ValueOf(0)); },
     StoreBuildInfo,
     [] {
         VTR_BUILD_INFO info{};
         uint32_t status = 99;
         if (!GetVtrBuildInfo(&info, &status)) return std::string();
         const bool whole = std::memcmp(info.ProductGUID, GuidOf(info.BuildNumber).data(),
                                        kProductGuidBytes) == 0;
         // The text "mixed" equals no writer's value, so StoredWriter turns it into -1.
         return whole ? info.BuildNumber : std::string("mixed");
     }},
    {"GenericData", "select count(*) from GenericData where DataId = 9;",
     [] { return StoreGenericData(kSharedDataId - 1, ValueOf(0)); },
     [](const std::string& value) { return StoreGenericData(kSharedDataId, value); },
     [] {
         // The buffer has the full width of a value, so the returned string compares directly with
         // ValueOf.
         std::string value(kMiscInfoBytes, '\0');
         uint32_t status = 99;
         if (!GetGenericData(kSharedDataId, &value[0], static_cast<uint32_t>(value.size()),
                             &status)) {
             return std::string();
         }
         return value;
     }},
    {"Urls", "select count(*) from VTRUrls where UrlId = 4000;",
     [] { return SetVTRUrl(kSharedUrlId - 1, "http://other/") != 0; },
     [](const std::string& value) { return SetVTRUrl(kSharedUrlId, value.c_str()) != 0; },
     [] {
         char url[512] = {};
         return GetVTRUrl(kSharedUrlId, url, sizeof url) ? std::string(url) : std::string();
     }},
};

// GoogleTest finds this overload by argument lookup and prints the record's name instead of the
// bytes of the struct.
void PrintTo(const SharedRecord& record, std::ostream* out) { *out << record.name; }

// The three states a race can start from: the writers must create the file, create the table, or
// work on a table that has a row.
enum class Start { kNoFile, kFileWithoutTable, kTableWithRow };

class SharedRecordTest : public LocalStoreTest,
                         public ::testing::WithParamInterface<SharedRecord> {
protected:
    void Arrange(Start start) {
        std::filesystem::remove(DatabasePath());
        // A journal left beside a removed database could be taken by SQLite for one that belongs
        // to the new file.
        std::filesystem::remove(DatabasePath() + "-journal");
        // An unrelated table gives a real database file in which the record's own table is still
        // absent.
        if (start == Start::kFileWithoutTable) ExecRaw("create table Unrelated (Value integer);");
        if (start == Start::kTableWithRow) {
            ASSERT_TRUE(GetParam().storeEarlierRow());
        }
    }
    // The writer whose whole value is stored, -1 when it is no writer's.
    int StoredWriter() {
        const std::string stored = GetParam().load();
        // Writer 0 is included so that a surviving earlier value is reported as 0 and not as an
        // unknown value; the race test accepts 1 to 16.
        for (int writer = 0; writer <= kWriters; ++writer) {
            if (stored == ValueOf(writer)) return writer;
        }
        return -1;
    }
    std::vector<std::string> RowsOfRecord() { return QueryRaw(GetParam().rowsOfRecord); }
};

// Whatever the file held, writers that race leave one row holding one of
// their values, and every call succeeds; writers one after another leave
// the last one's value.
TEST_P(SharedRecordTest, RacingWritersLeaveOneRowWithOneWritersValue) {
    constexpr int kRounds = 5;
    const std::pair<Start, const char*> starts[] = {{Start::kNoFile, "no file"},
                                                    {Start::kFileWithoutTable, "no table"},
                                                    {Start::kTableWithRow, "an earlier row"}};
    const SharedRecord& record = GetParam();
    for (const auto& start : starts) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(std::string(start.second) + ", round " + std::to_string(round));
            // Every round starts from a fresh file, since the first race leaves the table and row
            // in place.
            Arrange(start.first);
            EXPECT_TRUE(RunEverywhere([&record](int process, int thread) {
                return record.store(ValueOf(WriterOf(process, thread)));
            })) << "a call failed";
            EXPECT_EQ(RowsOfRecord(), std::vector<std::string>{"1"});
            const int winner = StoredWriter();
            // Which writer wins is left open; the value just has to be one racing writer's, whole.
            EXPECT_TRUE(winner >= 1 && winner <= kWriters) << "stored value of writer " << winner;
        }
        // One process at a time now stores as thread 0, so the writers are 1, 5, 9 and 13. The
        // calls follow one another, and the last value, 13, must remain.
        for (int process = 0; process < kProcesses; ++process) {
            EXPECT_EQ(RunInProcesses(1, [&record, process](int) {
                          return record.store(ValueOf(WriterOf(process, 0)));
                      }),
                      0);
        }
        EXPECT_EQ(RowsOfRecord(), std::vector<std::string>{"1"});
        EXPECT_EQ(StoredWriter(), WriterOf(kProcesses - 1, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Setters, SharedRecordTest, ::testing::ValuesIn(kSharedRecords),
                         [](const ::testing::TestParamInfo<SharedRecord>& param) {
                             // GoogleTest needs suffixes that are unique and made of letters,
                             // digits or underscores, which a new record's name must respect.
                             return std::string(param.param.name);
                         });

}  // namespace

// URLs by number: insert then update, the buffer-size boundary, and what a
// missing table, row or NULL value gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "local/vtrurls.h"
#include "platform/quilmora/quilmora.h"
#include "tests/support/local_fixture.h"

namespace {

class VtrUrlsTest : public LocalStoreTest {
protected:
    // Reads the URL of id into a buffer of size bytes pre-filled with '#'.
    bool Read(int32_t id, uint32_t size, std::string& buffer) {
        buffer.assign(size + 1, '#');
        return GetVTRUrl(id, &buffer[0], size);
    }
};

TEST_F(VtrUrlsTest, ReadBeforeAnyWriteFailsAndCreatesNoTable) {
    std::string buffer;
    EXPECT_FALSE(Read(1, 64, buffer));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVTRUrl", "Table Not Present:"));
    EXPECT_TRUE(QueryRaw("select name from sqlite_master where name = 'VTRUrls'").empty());
}

TEST_F(VtrUrlsTest, SecondWriteOfANumberReplacesTheFirst) {
    ASSERT_TRUE(SetVTRUrl(7, "http://first.example/"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "SetVTRUrl",
                              "Command -> create table IF NOT EXISTS VTRUrls (UrlId integer "
                              "PRIMARY KEY, Url varchar(260) );"));
    logs.Clear();
    ASSERT_TRUE(SetVTRUrl(7, "http://second.example/"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetVTRUrl", "Table Already Present."));
    EXPECT_FALSE(logs.AnyTextContains("create table"));

    EXPECT_EQ(QueryRaw("select count(*) from VTRUrls"), std::vector<std::string>{"1"});
    std::string buffer;
    ASSERT_TRUE(Read(7, 64, buffer));
    EXPECT_STREQ(buffer.c_str(), "http://second.example/");
}

TEST_F(VtrUrlsTest, UrlsRoundTripWhateverTheirNumberOrContent) {
    const struct {
        int32_t id;
        std::string url;
    } cases[] = {
        {0, "http://zero.example/"},
        {-5, "http://negative.example/"},
        {2147483647, "http://max.example/"},
        {3, "http://example/it's"},
        {4, "http://long.example/" + std::string(400, 'a')},
        {5, ""},
    };
    for (const auto& c : cases) ASSERT_TRUE(SetVTRUrl(c.id, c.url.c_str())) << c.id;
    for (const auto& c : cases) {
        std::string buffer;
        ASSERT_TRUE(Read(c.id, 512, buffer)) << c.id;
        EXPECT_EQ(std::string(buffer.c_str()), c.url) << c.id;
    }
}

TEST_F(VtrUrlsTest, BufferMustHoldTheUrlAndItsTerminator) {
    ASSERT_TRUE(SetVTRUrl(1, "0123456789"));
    const struct {
        uint32_t size;
        bool fits;
    } cases[] = {{0, false}, {10, false}, {11, true}, {12, true}};
    for (const auto& c : cases) {
        logs.Clear();
        std::string buffer;
        EXPECT_EQ(Read(1, c.size, buffer), c.fits) << c.size;
        if (c.fits) {
            EXPECT_EQ(buffer.substr(0, 11), std::string("0123456789", 11)) << c.size;
            EXPECT_EQ(buffer[11], '#') << "written past the terminator";
        } else {
            EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVTRUrl",
                                      "Lenght of URL is greator than inputted string"));
            EXPECT_EQ(buffer, std::string(c.size + 1, '#')) << "buffer written on failure";
        }
    }
}

TEST_F(VtrUrlsTest, NullUrlReadsAsTheEmptyText) {
    ASSERT_TRUE(SetVTRUrl(1, "x"));
    ExecRaw("update VTRUrls set Url = NULL where UrlId = 1;");
    std::string buffer;
    ASSERT_TRUE(Read(1, 1, buffer));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '#');
}

TEST_F(VtrUrlsTest, MissingNumberOrNullArgumentFails) {
    ASSERT_TRUE(SetVTRUrl(1, "http://one/"));
    std::string buffer;
    EXPECT_FALSE(Read(2, 64, buffer));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVTRUrl", "Table is Empty"));
    EXPECT_EQ(buffer, std::string(65, '#'));

    EXPECT_FALSE(GetVTRUrl(1, nullptr, 64));
    EXPECT_FALSE(SetVTRUrl(1, nullptr));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVTRUrl", "NULL parameter received."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetVTRUrl", "NULL parameter received."));
}

TEST_F(VtrUrlsTest, FailedWriteRollsBackAndKeepsTheOldUrl) {
    ASSERT_TRUE(SetVTRUrl(1, "http://kept/"));
    ExecRaw("create trigger refuse before insert on VTRUrls begin select raise(abort, 'no'); end;");
    EXPECT_FALSE(SetVTRUrl(1, "http://lost/"));
    EXPECT_TRUE(logs.AnyTextContains("(Error => SQLITE_CONSTRAINT"));
    ExecRaw("drop trigger refuse;");
    std::string buffer;
    ASSERT_TRUE(Read(1, 64, buffer));
    EXPECT_STREQ(buffer.c_str(), "http://kept/");
    ASSERT_TRUE(SetVTRUrl(1, "http://after/")) << "transaction left open";
}

}  // namespace

// Web-console user export and import and the security key: the argument
// checks of the library, and everything else handed unchanged to the
// database-access stand-in with the caller's error word.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/pelmor/error_words.h"
#include "platform/pelmor/security_key.h"
#include "platform/pelmor/security_key_control.h"
#include "platform/pelmor/web_console_users.h"
#include "platform/pelmor/web_console_users_control.h"
#include "server/pass_through.h"
#include "tests/support/log_capture.h"

namespace {

constexpr uint32_t kUnwritten = 0xA5A5A5A5u;

class PassThroughTest : public ::testing::Test {
protected:
    void SetUp() override {
        PelmorResetWebConUsers();
        PelmorResetSecurityKeys();
        logs.Start();
    }
    void TearDown() override {
        EXPECT_TRUE(logs.AllFrom(".\\morvelan.cpp"));
        logs.Stop();
        PelmorResetWebConUsers();
        PelmorResetSecurityKeys();
    }
    LogCapture logs;
};

PELMOR_WEBCON_USER User(const char* name, const char* fullName, uint32_t role) {
    // The record is zeroed and at most size - 1 bytes are copied, so a name that is too long is
    // cut but still ends in a zero byte.
    PELMOR_WEBCON_USER user{};
    std::strncpy(user.userName, name, sizeof user.userName - 1);
    std::strncpy(user.fullName, fullName, sizeof user.fullName - 1);
    user.role = role;
    return user;
}

PELMOR_VTR_SECURITY_KEY Key(const std::string& bytes) {
    PELMOR_VTR_SECURITY_KEY key{};
    // The length comes from the string object, not from a terminator, so zero bytes inside a key
    // are kept and counted.
    key.length = static_cast<uint32_t>(bytes.size());
    std::memcpy(key.key, bytes.data(), bytes.size());
    return key;
}

// The security-key functions take addresses as integers. A set passes the address of a record, a
// get the address of a pointer that is to be filled in.
uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

TEST_F(PassThroughTest, WebConUsersExportedComeBackOnImport) {
    // The quote and the backslash in the names, and the empty full name, must survive the round
    // trip byte for byte.
    PELMOR_WEBCON_USER users[] = {User("admin", "Ada O'Neil", 1), User("op\\2", "", 7)};
    uint32_t error = kUnwritten;
    ASSERT_TRUE(ExportWebConUser(users, 2, &error));
    EXPECT_EQ(error, 0u);
    const PelmorWebConUserCall exported = PelmorLastWebConUserCall();
    EXPECT_EQ(exported.operation, PelmorWebConUserOperation::Export);
    EXPECT_EQ(exported.data, users);
    EXPECT_EQ(exported.count, 2u);
    EXPECT_EQ(exported.error, &error);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ExportWebConUser", "Entry."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ExportWebConUser", "Exit."));

    PELMOR_WEBCON_USER received[3]{};
    // The first member is the room in the array, the second the count that the call fills in, the
    // third the array itself. Room for 3 with 2 users stored leaves one entry over.
    PELMOR_WEBCON_IMPORT import{3, 0, received};
    error = kUnwritten;
    ASSERT_TRUE(ImportWebConUser(&import, &error));
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(PelmorLastWebConUserCall().data, &import);
    ASSERT_EQ(import.count, 2u);
    // The size of users covers two records, so the unused third entry is not compared.
    EXPECT_EQ(std::memcmp(received, users, sizeof users), 0);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ImportWebConUser", "Exit."));
}

TEST_F(PassThroughTest, WebConArgumentChecksCallNothing) {
    PELMOR_WEBCON_USER user = User("admin", "", 1);
    // The import case with a null error word passes a user where an import record belongs. That
    // works only because the call must be refused before its data is looked at.
    const struct {
        const char* name;
        std::function<uint8_t(uint32_t*)> call;
        bool nullErrorWord;
        const char* function;
        const char* text;
    } cases[] = {
        {"export, null error word", [&](uint32_t*) { return ExportWebConUser(&user, 1, nullptr); },
         true, "ExportWebConUser", "NULL == pdwError."},
        {"export, null data", [](uint32_t* e) { return ExportWebConUser(nullptr, 1, e); }, false,
         "ExportWebConUser", "NULL parameters received."},
        {"export, count 0", [&](uint32_t* e) { return ExportWebConUser(&user, 0, e); }, false,
         "ExportWebConUser", "NULL parameters received."},
        {"import, null error word", [&](uint32_t*) { return ImportWebConUser(&user, nullptr); },
         true, "ImportWebConUser", "NULL == pdwError."},
        {"import, null data", [](uint32_t* e) { return ImportWebConUser(nullptr, e); }, false,
         "ImportWebConUser", "NULL parameters received."},
    };
    for (const auto& c : cases) {
        logs.Clear();
        uint32_t error = kUnwritten;
        EXPECT_FALSE(c.call(&error)) << c.name;
        // In the cases that pass a null error word the local variable is never handed over and
        // keeps its start value. In the others the library itself writes 1.
        EXPECT_EQ(error, c.nullErrorWord ? kUnwritten : 1u) << c.name;
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, c.function, c.text)) << c.name;
    }
    // The count is taken after all five cases, so a single refused call that still reached pelmor
    // would fail here.
    EXPECT_EQ(PelmorWebConUserCallCount(), 0u);
}

TEST_F(PassThroughTest, ImportIntoTooSmallARecordGivesTheCountNeeded) {
    PELMOR_WEBCON_USER users[] = {User("a", "", 1), User("b", "", 2)};
    uint32_t error = 0;
    ASSERT_TRUE(ExportWebConUser(users, 2, &error));
    PELMOR_WEBCON_USER one{};
    PELMOR_WEBCON_IMPORT import{1, 0, &one};
    EXPECT_FALSE(ImportWebConUser(&import, &error));
    EXPECT_EQ(error, uint32_t{PELMOR_BUFFER_TOO_SMALL});
    // When the room is too small, count holds the number of users stored, 2, and not a number
    // copied. A caller can size its array from it and call again.
    EXPECT_EQ(import.count, 2u);
    EXPECT_EQ(one.userName[0], '\0') << "nothing copied";
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "ImportWebConUser", "DBImportWebConUser failed."));
}

TEST_F(PassThroughTest, SecurityKeyRoundTripAndFree) {
    // The explicit length is needed because the second byte is zero: without it the string would
    // end after "k" and the test would cover one byte instead of five.
    const std::string bytes("k\0e\xFFy", 5);
    PELMOR_VTR_SECURITY_KEY key = Key(bytes);
    uint32_t error = kUnwritten;
    ASSERT_TRUE(SetVTRSecurityKey(7, Address(&key), &error));
    EXPECT_EQ(error, 0u);
    PelmorSecurityKeyCall call = PelmorLastSecurityKeyCall();
    EXPECT_EQ(call.operation, PelmorSecurityKeyOperation::Set);
    EXPECT_EQ(call.first, 7u);
    EXPECT_EQ(call.second, Address(&key));
    EXPECT_EQ(call.error, &error);

    PELMOR_VTR_SECURITY_KEY* received = nullptr;
    error = kUnwritten;
    // The call stores a pointer to a record in received. The caller owes that record a
    // FreeVtrSecurityKey call.
    ASSERT_TRUE(GetVTRSecurityKey(7, Address(&received), &error));
    EXPECT_EQ(error, 0u);
    ASSERT_NE(received, nullptr);
    // The text is rebuilt from pointer and length, since a comparison of C strings would stop at
    // the zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(received->key), received->length), bytes);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetVTRSecurityKey", "Exit."));

    FreeVtrSecurityKey(Address(received));
    EXPECT_EQ(PelmorOutstandingSecurityKeys(), 0u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "FreeVtrSecurityKey", "Called..."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "FreeVtrSecurityKey", "Exit."));
}

TEST_F(PassThroughTest, FreeHandsAnyArgumentToPelmorOnce) {
    PELMOR_VTR_SECURITY_KEY notHandedOut = Key("x");
    // Neither a null address nor a record from elsewhere is filtered by the library: the call
    // count must rise by exactly one each time, with the argument unchanged.
    for (uintptr_t argument : {uintptr_t{0}, Address(&notHandedOut)}) {
        const uint64_t before = PelmorSecurityKeyCallCount();
        FreeVtrSecurityKey(argument);
        EXPECT_EQ(PelmorSecurityKeyCallCount(), before + 1);
        EXPECT_EQ(PelmorLastSecurityKeyCall().operation, PelmorSecurityKeyOperation::Free);
        EXPECT_EQ(PelmorLastSecurityKeyCall().first, argument);
    }
    EXPECT_EQ(notHandedOut.length, 1u) << "a record the stand-in did not hand out stays as it was";
}

TEST_F(PassThroughTest, UnknownKeyNumberIsReportedWithPelmorsErrorWord) {
    PELMOR_VTR_SECURITY_KEY* received = nullptr;
    uint32_t error = kUnwritten;
    EXPECT_FALSE(GetVTRSecurityKey(99, Address(&received), &error));
    EXPECT_EQ(error, uint32_t{PELMOR_NOT_FOUND});
    // A failed get leaves the caller's pointer null, so there is nothing to free.
    EXPECT_EQ(received, nullptr);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVTRSecurityKey", "DBGetVtrSecurityKey failed(Err -> 1)."));
}

// Each function with the caller's error word: pelmor fails writing a code,
// fails without writing one, or succeeds.
TEST_F(PassThroughTest, CallersErrorWordIsPelmorsOwn) {
    PELMOR_WEBCON_USER user = User("admin", "", 1);
    PELMOR_WEBCON_USER received{};
    PELMOR_WEBCON_IMPORT import{1, 0, &received};
    PELMOR_VTR_SECURITY_KEY key = Key("secret");
    PELMOR_VTR_SECURITY_KEY* out = nullptr;
    const struct Function {
        const char* name;
        std::function<uint8_t(uint32_t*)> call;
        std::function<void(uint32_t)> failWith;
        std::function<void()> failSilently;
        const char* failureText;  // with %s for the error word
    } functions[] = {
        {"ExportWebConUser", [&](uint32_t* e) { return ExportWebConUser(&user, 1, e); },
         PelmorFailNextWebConUser, PelmorFailNextWebConUserSilently, "DBExportWebConUser failed."},
        {"ImportWebConUser", [&](uint32_t* e) { return ImportWebConUser(&import, e); },
         PelmorFailNextWebConUser, PelmorFailNextWebConUserSilently, "DBImportWebConUser failed."},
        {"SetVTRSecurityKey", [&](uint32_t* e) { return SetVTRSecurityKey(1, Address(&key), e); },
         PelmorFailNextSecurityKey, PelmorFailNextSecurityKeySilently,
         "DBSetVTRSecurityKey is failed, Error: %s"},
        {"GetVTRSecurityKey", [&](uint32_t* e) { return GetVTRSecurityKey(1, Address(&out), e); },
         PelmorFailNextSecurityKey, PelmorFailNextSecurityKeySilently,
         "DBGetVtrSecurityKey failed(Err -> %s)."},
    };
    auto failureText = [](const char* format, uint32_t error) {
        std::string text(format);
        const size_t at = text.find("%s");
        // "DBGetVtrSecurityKey failed(Err -> %s)." with 77 becomes "DBGetVtrSecurityKey failed(Err
        // -> 77).". The web-console texts have no %s and stay as they are.
        if (at != std::string::npos) text.replace(at, 2, std::to_string(error));
        return text;
    };
    for (const Function& f : functions) {
        logs.Clear();
        uint32_t error = kUnwritten;
        // Each injected failure is used up by the one call that follows, so the third call of a
        // turn succeeds without a reset.
        f.failWith(77);
        EXPECT_FALSE(f.call(&error)) << f.name;
        EXPECT_EQ(error, 77u) << f.name;
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, f.name, failureText(f.failureText, 77)))
            << f.name;

        error = kUnwritten;
        f.failSilently();
        EXPECT_FALSE(f.call(&error)) << f.name;
        // When pelmor writes no code, the caller's word keeps its old value and the log prints
        // that value in decimal, 2779096485. The library neither clears the word beforehand nor
        // fills one in.
        EXPECT_EQ(error, kUnwritten) << f.name;
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, f.name, failureText(f.failureText, kUnwritten)))
            << f.name;

        error = kUnwritten;
        EXPECT_TRUE(f.call(&error)) << f.name;
        EXPECT_EQ(error, 0u) << f.name;
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, f.name, "Exit.")) << f.name;
    }
    // The get entry left a record in out on its successful call, and it has to be handed back
    // here.
    FreeVtrSecurityKey(Address(out));
}

}  // namespace

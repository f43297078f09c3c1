// The native MySQL C client connection inside a MySQL++ driver.
#pragma once

#include <mysql.h>

#include <mysql++/dbdriver.h>

namespace {

// MySQL++ keeps the native connection in a private member of its driver.
// An explicit instantiation may name a private member, which gives a
// standard way to reach it (in an unnamed namespace: one per file).
struct DriverConnectionMember {
    using type = MYSQL mysqlpp::DBDriver::*;
    friend type MemberPointer(DriverConnectionMember);
};

template <typename Tag, typename Tag::type Member>
struct PrivateMemberAccess {
    friend typename Tag::type MemberPointer(Tag) { return Member; }
};

template struct PrivateMemberAccess<DriverConnectionMember, &mysqlpp::DBDriver::mysql_>;

inline MYSQL& NativeConnection(mysqlpp::DBDriver& driver) {
    return driver.*MemberPointer(DriverConnectionMember{});
}

}  // namespace

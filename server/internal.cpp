/*
 * Copies the current row of a result set into a packed settings record, column by column, and
 * reports the outcome as a status word and a boolean. Small helpers turn SQL NULL into empty text
 * or zero, and numbers that do not fit the signed 32-bit getter are read as text and parsed. The
 * copy writes straight into the caller's record, so a failure midway leaves earlier fields already
 * changed; use the record only after a true return.
 */
#include "server/internal.h"

#include <cstdlib>
#include <string>

#include <mysql++/exceptions.h>

#include "database/logging.h"
#include "database/record_set.h"
#include "exports/morvelan_api.h"

namespace {

constexpr char kSourceUnit[] = ".\\internal.cpp";

// A text column; SQL NULL reads as the empty text.
std::string Text(IRecordSet& rows, const char* column) {
    // The default covers SQL NULL; the null test after it is needed because a std::string cannot
    // be built from a null pointer.
    const char* value = rows.TextValue(column, "");
    return value != nullptr ? value : "";
}

template <typename Member>
Member LowBits(IRecordSet& rows, const char* column) {
    // The cast keeps only the bits that fit the member: 300 read into a uint8_t becomes 44.
    return static_cast<Member>(rows.IntValue(column, 0));
}

// The proxy password column was decrypted, or holds nothing to decrypt. A
// stored password that the key does not decrypt reads as SQL NULL.
bool ProxyPasswordReadable(IRecordSet& rows) {
    // Passes when the decrypted column has a value or when no password is stored. It fails only
    // when a password is stored but its decrypted form is NULL.
    return !rows.IsNull("proxy_password_decrpyted") || rows.IsNull("proxy_password");
}

// Packed record: its texts sit at unaligned offsets.
__attribute__((no_sanitize("alignment")))
bool CopyRow(ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& settings, IRecordSet& rows) {
    settings.identity.pm_server_guid = Text(rows, "pm_server_guid");
    settings.identity.pm_server = Text(rows, "pm_server");
    settings.identity.pm_server_name = Text(rows, "pm_server_name");
    settings.port = LowBits<uint16_t>(rows, "port");
    settings.ssl_enable = LowBits<uint8_t>(rows, "ssl_enable");
    settings.parent_server_type = LowBits<uint8_t>(rows, "parent_server_type");
    settings.parent_server = Text(rows, "parent_server");
    settings.download_patch = LowBits<uint8_t>(rows, "download_patch");
    settings.filter_anchor = Text(rows, "filter_anchor");
    settings.patch_severity = rows.IntValue("patch_severity", 0);
    settings.identity.status = LowBits<uint8_t>(rows, "status");
    settings.identity.status_update_time = LeadingInt64(rows.Value("status_update_time"));
    settings.proxy.proxy_status = LowBits<uint8_t>(rows, "proxy_status");
    settings.proxy.proxy_server = Text(rows, "proxy_server");
    // Unsigned 32-bit: read wider than the signed 32-bit getter allows.
    settings.proxy.proxy_port = static_cast<uint32_t>(LeadingInt64(rows.Value("proxy_port")));
    settings.proxy.proxy_authentication = LowBits<uint8_t>(rows, "proxy_authentication");
    settings.proxy.proxy_username = Text(rows, "proxy_username");
    // Must be tested before the password is copied, since Text would turn the NULL of a failed
    // decryption into an empty password that looks valid.
    if (!ProxyPasswordReadable(rows)) return false;
    settings.proxy.proxy_password = Text(rows, "proxy_password_decrpyted");
    settings.last_sync_status = rows.IntValue("last_sync_status", 0);
    settings.identity.pm_server_local_ip = Text(rows, "pm_server_local_ip");
    return true;
}

}  // namespace

int64_t LeadingInt64(const char* text) {
    if (text == nullptr) return 0;
    // Parsing stops at the first character that is not a digit, so " -42abc" gives -42.
    return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

uint8_t CopyPMSettingsFromDB(ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings, IRecordSet* rows,
                             uint32_t* pdwStatus) {
    static constexpr char kFunction[] = "CopyPMSettingsFromDB";
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Entry...");
    // Only the record is tested; rows and pdwStatus must be valid, as they are used without a
    // check.
    if (settings == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "Invalid input to function.");
        *pdwStatus = MV_STATUS_INVALID_INPUT;
        return false;
    }
    try {
        if (!CopyRow(*settings, *rows)) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction,
                   "Stored proxy password cannot be decrypted with the proxy password key.");
            *pdwStatus = MV_STATUS_SERVER_DB_ERROR;
            return false;
        }
    } catch (const mysqlpp::Exception& error) {
        // Only MySQL++ exceptions become a status here. Others, such as a failed allocation while
        // copying text, pass on to the caller.
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "MySQL Exception: %s", error.what());
        *pdwStatus = MV_STATUS_SERVER_DB_ERROR;
        return false;
    }
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Exit.");
    *pdwStatus = MV_STATUS_SUCCESS;
    return true;
}

#include "database/record_set.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include <mysql++/row.h>
#include <strings.h>

namespace {

constexpr char kBadColumnNumber[] = "Specified column number is invalid";
constexpr char kBadFieldIndex[] = "Invalid field index requested";
constexpr char kBadRowIndex[] = "Invalid row index requested";
constexpr char kReportDataColumn[] = "rpt_data";

const char* TextOf(const mysqlpp::String& field) {
    return field.is_null() ? nullptr : field.data();
}

// The decimal integer at the start of text, saturated to the type's range;
// 0 for a null text or one without digits.
template <typename Integer>
Integer LeadingInteger(const char* text) {
    if (text == nullptr) return 0;
    long long value = std::strtoll(text, nullptr, 10);
    if (value > std::numeric_limits<Integer>::max()) return std::numeric_limits<Integer>::max();
    if (value < std::numeric_limits<Integer>::min()) return std::numeric_limits<Integer>::min();
    return static_cast<Integer>(value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* SkipDigits(const char* text) {
    while (IsDigit(*text)) ++text;
    return text;
}

// The decimal number at the start of text (leading blanks, a sign, digits
// with an optional fraction and exponent); 0 for a null text or one without
// digits. strtod alone would also read hexadecimal, "inf" and "nan".
double LeadingFloat(const char* text) {
    if (text == nullptr) return 0.0;
    const char* end = text;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end == '+' || *end == '-') ++end;
    const char* integerEnd = SkipDigits(end);
    bool hasDigits = integerEnd != end;
    end = integerEnd;
    if (*end == '.') {
        const char* fractionEnd = SkipDigits(end + 1);
        hasDigits = hasDigits || fractionEnd != end + 1;
        end = fractionEnd;
    }
    if (!hasDigits) return 0.0;
    if (*end == 'e' || *end == 'E') {
        const char* exponent = end + 1;
        if (*exponent == '+' || *exponent == '-') ++exponent;
        if (IsDigit(*exponent)) end = SkipDigits(exponent);
    }
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

bool OnlyDigits(const char* text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        if (!IsDigit(*text)) return false;
    }
    return true;
}

// FNV-1a of the length and of the first, middle and last bytes, each with
// bit 0x20 set, which folds letter case: names that compare equal without
// regard to case hash alike. Names of equal hash are told apart by the
// compare of their slots.
uint32_t CaseBlindHash(const char* text) {
    const size_t length = std::strlen(text);
    uint32_t hash = 2166136261u;
    auto mix = [&hash](uint32_t value) {
        hash ^= value;
        hash *= 16777619u;
    };
    mix(static_cast<uint32_t>(length));
    if (length == 0) return hash;
    for (size_t at : {size_t{0}, length / 2, length - 1}) {
        mix(static_cast<unsigned char>(text[at]) | 0x20u);
    }
    return hash;
}

// The result's protected field descriptions: a derived class may name
// them, and the pointer it forms applies to every result.
struct ResultFields : mysqlpp::StoreQueryResult {
    static constexpr mysqlpp::Fields mysqlpp::ResultBase::*kFields = &ResultFields::fields_;
};

// MySQL++'s result has no move of its own: the rows and field descriptions
// of from are swapped into to, and the rest (names, types, state) is copied,
// which only shares their reference-counted parts. from keeps neither rows
// nor fields.
void MoveResult(mysqlpp::StoreQueryResult& from, mysqlpp::StoreQueryResult& to) {
    std::vector<mysqlpp::Row> rows;
    mysqlpp::Fields fields;
    rows.swap(from);
    fields.swap(from.*ResultFields::kFields);
    to = from;
    rows.swap(to);
    fields.swap(to.*ResultFields::kFields);
}

}  // namespace

uint8_t FormatEpochTime(const char* text, char* buffer, uint32_t size) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (buffer == nullptr || size == 0 || text == nullptr || !OnlyDigits(text)) return false;
    errno = 0;
    long long seconds = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE) return false;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm calendar{};
    if (gmtime_r(&time, &calendar) == nullptr) return false;
    char formatted[64];
    int length = std::snprintf(formatted, sizeof formatted, "%d %s %lld (%02d:%02d:%02d)",
                               calendar.tm_mday, kMonths[calendar.tm_mon],
                               static_cast<long long>(calendar.tm_year) + 1900, calendar.tm_hour,
                               calendar.tm_min, calendar.tm_sec);
    if (length < 0 || static_cast<uint32_t>(length) >= size) return false;
    std::memcpy(buffer, formatted, static_cast<size_t>(length) + 1);
    return true;
}

CppMySqlTable::CppMySqlTable(const CppMySqlTable& other)
    : IRecordSet(other), storedResult(other.storedResult), columnSlots(other.columnSlots) {
    TakeNotification(other);
}

CppMySqlTable::CppMySqlTable(CppMySqlTable&& other)
    : IRecordSet(other), columnSlots(std::move(other.columnSlots)) {
    MoveResult(other.storedResult, storedResult);
    TakeNotification(other);
}

CppMySqlTable& CppMySqlTable::operator=(const CppMySqlTable& other) {
    if (this == &other) return *this;
    TakeNotification(other);
    storedResult = other.storedResult;
    columnSlots = other.columnSlots;
    return *this;
}

CppMySqlTable& CppMySqlTable::operator=(CppMySqlTable&& other) {
    if (this == &other) return *this;
    TakeNotification(other);
    MoveResult(other.storedResult, storedResult);
    columnSlots = std::move(other.columnSlots);
    return *this;
}

void CppMySqlTable::SetResult(mysqlpp::StoreQueryResult result) {
    MoveResult(result, storedResult);
    IndexColumns();
}

void CppMySqlTable::TakeNotification(const CppMySqlTable& other) {
    notifyFlag = other.notifyFlag;
    userData = other.userData;
    notifyCallback = other.notifyCallback;
}

void CppMySqlTable::IndexColumns() {
    columnSlots.clear();
    const mysqlpp::FieldNames* names = storedResult.field_names().raw();
    if (names == nullptr) return;  // a default-constructed result
    size_t size = 1;
    while (size < 2 * names->size()) size *= 2;
    columnSlots.resize(size);
    for (size_t index = 0; index < names->size(); ++index) {
        const char* name = (*names)[index].c_str();
        const uint32_t hash = CaseBlindHash(name);
        const size_t slot = FirstSlotOf(name, hash);
        // An equal name earlier in the result keeps its slot.
        if (columnSlots[slot].index < 0) columnSlots[slot] = {hash, static_cast<int>(index)};
    }
}

// The slot of the field whose name equals name without regard to case, or
// the empty slot where it would go.
size_t CppMySqlTable::FirstSlotOf(const char* name, uint32_t hash) const {
    const mysqlpp::FieldNames& names = *storedResult.field_names();
    const size_t mask = columnSlots.size() - 1;
    size_t slot = hash & mask;
    for (;; slot = (slot + 1) & mask) {
        const ColumnSlot& entry = columnSlots[slot];
        if (entry.index < 0) return slot;
        if (entry.hash == hash && strcasecmp(names[entry.index].c_str(), name) == 0) return slot;
    }
}

// The index of the first field whose name equals column without regard to
// case (as MySQL++'s own lookup finds it), -1 when there is none.
int CppMySqlTable::ColumnIndex(const char* column) const {
    if (column == nullptr || columnSlots.empty()) return -1;
    return columnSlots[FirstSlotOf(column, CaseBlindHash(column))].index;
}

uint32_t CppMySqlTable::FieldLength() {
    return static_cast<uint32_t>(Field(kReportDataColumn).length());
}

const mysqlpp::Row& CppMySqlTable::CurrentRow() const {
    if (currentRow < 0 || static_cast<size_t>(currentRow) >= storedResult.num_rows()) {
        throw RecordSetError(kBadRowIndex);
    }
    return storedResult[static_cast<size_t>(currentRow)];
}

// An unknown name is left to MySQL++'s own lookup, which throws its
// exception for a bad field name.
const mysqlpp::String& CppMySqlTable::Field(const char* column) const {
    const mysqlpp::Row& row = CurrentRow();
    const int index = ColumnIndex(column);
    return index < 0 ? row[column] : row.at(static_cast<size_t>(index));
}

const mysqlpp::String& CppMySqlTable::Field(int32_t column) {
    if (column < 0 || column >= FieldCount()) throw RecordSetError(kBadFieldIndex);
    return CurrentRow()[column];
}

int32_t CppMySqlTable::FieldCount() {
    return storedResult.num_rows() == 0 ? 0 : static_cast<int32_t>(storedResult[0].size());
}

int32_t CppMySqlTable::RowCount() { return static_cast<int32_t>(storedResult.num_rows()); }

const char* CppMySqlTable::ColumnName(int32_t column) {
    if (column < 0 || column >= FieldCount()) throw RecordSetError(kBadColumnNumber);
    return storedResult.field_name(column).c_str();
}

const char* CppMySqlTable::Value(const char* column) { return TextOf(Field(column)); }
const char* CppMySqlTable::Value(int32_t column) { return TextOf(Field(column)); }

int32_t CppMySqlTable::IntValue(const char* column, int32_t) {
    return LeadingInteger<int32_t>(Value(column));
}
int32_t CppMySqlTable::IntValue(int32_t column, int32_t) {
    return LeadingInteger<int32_t>(Value(column));
}

double CppMySqlTable::FloatValue(const char* column, double) { return LeadingFloat(Value(column)); }
double CppMySqlTable::FloatValue(int32_t column, double) { return LeadingFloat(Value(column)); }

const char* CppMySqlTable::TextValue(const char* column, const char*) { return Value(column); }
const char* CppMySqlTable::TextValue(int32_t column, const char*) { return Value(column); }

uint8_t CppMySqlTable::IsNull(const char* column) { return Value(column) == nullptr; }
uint8_t CppMySqlTable::IsNull(int32_t column) { return Value(column) == nullptr; }

void CppMySqlTable::SelectRow(int32_t row) {
    if (row < 0 || row >= RowCount()) throw RecordSetError(kBadRowIndex);
    currentRow = row;
}

int32_t CppMySqlTable::RowIntValue(int32_t row, const char* column, int32_t nullValue) {
    SelectRow(row);
    return IsNull(column) ? nullValue : IntValue(column, 0);
}
int32_t CppMySqlTable::RowIntValue(int32_t row, int32_t column, int32_t nullValue) {
    SelectRow(row);
    return IsNull(column) ? nullValue : IntValue(column, 0);
}

int64_t CppMySqlTable::RowInt64Value(int32_t row, const char* column, int32_t nullValue) {
    SelectRow(row);
    const char* value = Value(column);
    return value == nullptr ? int64_t{nullValue} : LeadingInteger<int64_t>(value);
}
int64_t CppMySqlTable::RowInt64Value(int32_t row, int32_t column, int32_t nullValue) {
    SelectRow(row);
    const char* value = Value(column);
    return value == nullptr ? int64_t{nullValue} : LeadingInteger<int64_t>(value);
}

const char* CppMySqlTable::RowTextValue(int32_t row, const char* column, const char* nullValue) {
    SelectRow(row);
    const char* value = Value(column);
    return value == nullptr ? nullValue : value;
}
const char* CppMySqlTable::RowTextValue(int32_t row, int32_t column, const char* nullValue) {
    SelectRow(row);
    const char* value = Value(column);
    return value == nullptr ? nullValue : value;
}

int32_t CppMySqlTable::ReservedGetter1(int32_t, const char*, int32_t) { return 0; }
int32_t CppMySqlTable::ReservedGetter1(int32_t, int32_t, int32_t) { return 0; }
int32_t CppMySqlTable::ReservedGetter2(int32_t, const char*, int32_t) { return 0; }
int32_t CppMySqlTable::ReservedGetter2(int32_t, int32_t, int32_t) { return 0; }
int32_t CppMySqlTable::ReservedGetter3(int32_t, const char*, int32_t) { return 0; }
int32_t CppMySqlTable::ReservedGetter3(int32_t, int32_t, int32_t) { return 0; }
int32_t CppMySqlTable::ReservedGetter4(int32_t, const char*, int32_t, int32_t) { return 0; }
int32_t CppMySqlTable::ReservedGetter4(int32_t, int32_t, int32_t, int32_t) { return 0; }

const char* CppMySqlTable::DateText(const char* value, char* buffer, uint32_t size) {
    return FormatEpochTime(value, buffer, size) ? buffer : value;
}

const char* CppMySqlTable::RowDateText(int32_t row, const char* column, char* buffer,
                                       uint32_t size, const char* nullValue) {
    if (buffer == nullptr || size == 0 || column == nullptr) return nullptr;
    SelectRow(row);
    const char* value = Value(column);
    return value == nullptr ? nullValue : DateText(value, buffer, size);
}
const char* CppMySqlTable::RowDateText(int32_t row, int32_t column, char* buffer, uint32_t size,
                                       const char* nullValue) {
    if (buffer == nullptr || size == 0) return nullptr;
    SelectRow(row);
    const char* value = Value(column);
    return value == nullptr ? nullValue : DateText(value, buffer, size);
}

int32_t CppMySqlTable::ReservedBufferGetter(int32_t, const char*, int32_t third, int32_t,
                                            int32_t) {
    return third;
}
int32_t CppMySqlTable::ReservedBufferGetter(int32_t, int32_t, int32_t third, int32_t, int32_t) {
    return third;
}

const char* CppMySqlTable::ReservedTextGetter(int32_t, const char*, int32_t, int32_t, int32_t) {
    return reservedText.c_str();
}
const char* CppMySqlTable::ReservedTextGetter(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return reservedText.c_str();
}

int32_t CppMySqlTable::FireNotification() {
    const uint8_t previousFlag = notifyFlag;
    notifyFlag = 0;
    return notifyCallback == nullptr ? 0 : notifyCallback(userData, this, previousFlag);
}

void CppMySqlTable::RaiseNotifyFlag() { notifyFlag = 1; }

// Rows of a server-database query: the record-set interface and its
// implementation over a stored MySQL++ result with a current row.
//
// Texts returned point into the stored result and stay valid until the table
// is destroyed, assigned or given a new result. A SQL NULL field reads as a
// null text pointer (IsNull is true); the typed getters read it as 0.
// Errors are thrown as mysqlpp::Exception.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mysql++/exceptions.h>
#include <mysql++/result.h>

#include "exports/morvelan_api.h"

// A mysqlpp::Exception made from a text of this layer.
class RecordSetError : public mysqlpp::Exception {
public:
    explicit RecordSetError(const char* text) : Exception(text) {}
};

// Formats a text of decimal digits (seconds since 1970-01-01 UTC) as
// "9 Sep 2001 (01:46:40)" into buffer; false when the text is not only
// digits, the time cannot be represented or the buffer is too small.
uint8_t FormatEpochTime(const char* text, char* buffer, uint32_t size);

// The operations in their fixed slot order; of each pair, the by-name form
// comes first. Tables are owned by value, never deleted through this type.
class IRecordSet {
public:
    virtual int32_t FieldCount() = 0;
    virtual int32_t RowCount() = 0;
    virtual const char* ColumnName(int32_t column) = 0;
    virtual const char* Value(const char* column) = 0;
    virtual const char* Value(int32_t column) = 0;
    virtual int32_t IntValue(const char* column, int32_t nullValue) = 0;
    virtual int32_t IntValue(int32_t column, int32_t nullValue) = 0;
    virtual double FloatValue(const char* column, double nullValue) = 0;
    virtual double FloatValue(int32_t column, double nullValue) = 0;
    virtual const char* TextValue(const char* column, const char* nullValue) = 0;
    virtual const char* TextValue(int32_t column, const char* nullValue) = 0;
    virtual uint8_t IsNull(const char* column) = 0;
    virtual uint8_t IsNull(int32_t column) = 0;
    virtual void SelectRow(int32_t row) = 0;
    virtual int32_t RowIntValue(int32_t row, const char* column, int32_t nullValue) = 0;
    virtual int32_t RowIntValue(int32_t row, int32_t column, int32_t nullValue) = 0;
    virtual int64_t RowInt64Value(int32_t row, const char* column, int32_t nullValue) = 0;
    virtual int64_t RowInt64Value(int32_t row, int32_t column, int32_t nullValue) = 0;
    virtual const char* RowTextValue(int32_t row, const char* column, const char* nullValue) = 0;
    virtual const char* RowTextValue(int32_t row, int32_t column, const char* nullValue) = 0;
    virtual int32_t ReservedGetter1(int32_t row, const char* column, int32_t third) = 0;
    virtual int32_t ReservedGetter1(int32_t row, int32_t column, int32_t third) = 0;
    virtual int32_t ReservedGetter2(int32_t row, const char* column, int32_t third) = 0;
    virtual int32_t ReservedGetter2(int32_t row, int32_t column, int32_t third) = 0;
    virtual int32_t ReservedGetter3(int32_t row, const char* column, int32_t third) = 0;
    virtual int32_t ReservedGetter3(int32_t row, int32_t column, int32_t third) = 0;
    virtual int32_t ReservedGetter4(int32_t row, const char* column, int32_t third,
                                    int32_t fourth) = 0;
    virtual int32_t ReservedGetter4(int32_t row, int32_t column, int32_t third,
                                    int32_t fourth) = 0;
    virtual const char* RowDateText(int32_t row, const char* column, char* buffer, uint32_t size,
                                    const char* nullValue) = 0;
    virtual const char* RowDateText(int32_t row, int32_t column, char* buffer, uint32_t size,
                                    const char* nullValue) = 0;
    virtual int32_t ReservedBufferGetter(int32_t row, const char* column, int32_t third,
                                         int32_t fourth, int32_t fifth) = 0;
    virtual int32_t ReservedBufferGetter(int32_t row, int32_t column, int32_t third,
                                         int32_t fourth, int32_t fifth) = 0;
    virtual const char* ReservedTextGetter(int32_t row, const char* column, int32_t third,
                                           int32_t fourth, int32_t fifth) = 0;
    virtual const char* ReservedTextGetter(int32_t row, int32_t column, int32_t third,
                                           int32_t fourth, int32_t fifth) = 0;
    virtual int32_t FireNotification() = 0;
    virtual void RaiseNotifyFlag() = 0;

protected:
    IRecordSet() = default;
    IRecordSet(const IRecordSet&) = default;
    IRecordSet& operator=(const IRecordSet&) = default;
    ~IRecordSet() = default;
};

using RecordSetNotifyCallback = int32_t(MORVELAN_STDCALL*)(uint32_t userData, IRecordSet* table,
                                                            uint8_t previousFlag);

class CppMySqlTable : public IRecordSet {
public:
    CppMySqlTable() = default;
    // Copying and assignment take the result and the notification state,
    // not the current row: select a row again afterwards. Moving does the
    // same but hands the rows over; the table moved from keeps none.
    CppMySqlTable(const CppMySqlTable& other);
    CppMySqlTable(CppMySqlTable&& other);
    CppMySqlTable& operator=(const CppMySqlTable& other);
    CppMySqlTable& operator=(CppMySqlTable&& other);
    ~CppMySqlTable() = default;

    // Takes over the rows of result.
    void SetResult(mysqlpp::StoreQueryResult result);
    // Byte length of the rpt_data field of the current row.
    uint32_t FieldLength();

    int32_t FieldCount() override;
    int32_t RowCount() override;
    const char* ColumnName(int32_t column) override;
    const char* Value(const char* column) override;
    const char* Value(int32_t column) override;
    int32_t IntValue(const char* column, int32_t nullValue) override;
    int32_t IntValue(int32_t column, int32_t nullValue) override;
    double FloatValue(const char* column, double nullValue) override;
    double FloatValue(int32_t column, double nullValue) override;
    const char* TextValue(const char* column, const char* nullValue) override;
    const char* TextValue(int32_t column, const char* nullValue) override;
    uint8_t IsNull(const char* column) override;
    uint8_t IsNull(int32_t column) override;
    void SelectRow(int32_t row) override;
    int32_t RowIntValue(int32_t row, const char* column, int32_t nullValue) override;
    int32_t RowIntValue(int32_t row, int32_t column, int32_t nullValue) override;
    int64_t RowInt64Value(int32_t row, const char* column, int32_t nullValue) override;
    int64_t RowInt64Value(int32_t row, int32_t column, int32_t nullValue) override;
    const char* RowTextValue(int32_t row, const char* column, const char* nullValue) override;
    const char* RowTextValue(int32_t row, int32_t column, const char* nullValue) override;
    int32_t ReservedGetter1(int32_t row, const char* column, int32_t third) override;
    int32_t ReservedGetter1(int32_t row, int32_t column, int32_t third) override;
    int32_t ReservedGetter2(int32_t row, const char* column, int32_t third) override;
    int32_t ReservedGetter2(int32_t row, int32_t column, int32_t third) override;
    int32_t ReservedGetter3(int32_t row, const char* column, int32_t third) override;
    int32_t ReservedGetter3(int32_t row, int32_t column, int32_t third) override;
    int32_t ReservedGetter4(int32_t row, const char* column, int32_t third,
                            int32_t fourth) override;
    int32_t ReservedGetter4(int32_t row, int32_t column, int32_t third, int32_t fourth) override;
    const char* RowDateText(int32_t row, const char* column, char* buffer, uint32_t size,
                            const char* nullValue) override;
    const char* RowDateText(int32_t row, int32_t column, char* buffer, uint32_t size,
                            const char* nullValue) override;
    int32_t ReservedBufferGetter(int32_t row, const char* column, int32_t third, int32_t fourth,
                                 int32_t fifth) override;
    int32_t ReservedBufferGetter(int32_t row, int32_t column, int32_t third, int32_t fourth,
                                 int32_t fifth) override;
    const char* ReservedTextGetter(int32_t row, const char* column, int32_t third,
                                   int32_t fourth, int32_t fifth) override;
    const char* ReservedTextGetter(int32_t row, int32_t column, int32_t third, int32_t fourth,
                                   int32_t fifth) override;
    int32_t FireNotification() override;
    void RaiseNotifyFlag() override;

private:
    void TakeNotification(const CppMySqlTable& other);
    void IndexColumns();
    size_t FirstSlotOf(const char* name, uint32_t hash) const;
    int ColumnIndex(const char* column) const;
    const mysqlpp::Row& CurrentRow() const;
    const mysqlpp::String& Field(const char* column) const;
    const mysqlpp::String& Field(int32_t column);
    const char* DateText(const char* value, char* buffer, uint32_t size);

    int32_t currentRow = -1;  // no row selected
    mysqlpp::StoreQueryResult storedResult;
    uint8_t notifyFlag = 0;
    uint32_t userData = 0;
    RecordSetNotifyCallback notifyCallback = nullptr;
    std::string reservedText;
    // Field indices of storedResult by name without regard to case, built
    // once per result: an open-addressing hash table, a power of two in
    // size and at most half full.
    struct ColumnSlot {
        uint32_t hash = 0;
        int index = -1;  // -1: empty
    };
    std::vector<ColumnSlot> columnSlots;
};

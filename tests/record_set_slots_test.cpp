// The record-set operations keep their fixed slots in the virtual table
// (Itanium C++ ABI: a pointer to a virtual member holds 1 + the slot's byte
// offset), so callers built against the interface keep working.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "database/record_set.h"

namespace {

// Works out the virtual-table slot of a member function from the raw bytes of its member pointer,
// and gives -1 for one that is not virtual. The test lists the operations of IRecordSet in table
// order and expects each to sit at its own index. Moving, inserting or removing an operation in
// the interface therefore fails here, before callers that were built against the old layout pick
// the wrong function.
template <typename Member>
int Slot(Member member) {
    // The pointer is two words, the function part and an adjustment to the object pointer. Only
    // the first is used below; a layout of another size stops the build instead of giving wrong
    // slots.
    static_assert(sizeof(Member) == 2 * sizeof(uintptr_t), "Itanium member pointer");
    uintptr_t words[2];
    // The bytes are copied because a member pointer cannot be cast to an integer.
    std::memcpy(words, &member, sizeof words);
    // An odd first word marks a virtual function. With 8-byte pointers, 25 gives (25 - 1) / 8 =
    // slot 3. An even word is a plain function address, and its -1 matches no index.
    return words[0] % 2 == 1 ? static_cast<int>((words[0] - 1) / sizeof(void*)) : -1;
}

using R = IRecordSet;
using ByName = const char*;
using Text = const char*;

TEST(RecordSetSlots, EveryOperationHasItsSlot) {
    // The position in this list is the expected slot: FieldCount is 0, Value by name 3, Value by
    // index 4. Overloaded names need the cast to pick one signature, and the overload by name
    // comes before the one by index throughout.
    const int slots[] = {
        Slot(&R::FieldCount),
        Slot(&R::RowCount),
        Slot(&R::ColumnName),
        Slot(static_cast<Text (R::*)(ByName)>(&R::Value)),
        Slot(static_cast<Text (R::*)(int32_t)>(&R::Value)),
        Slot(static_cast<int32_t (R::*)(ByName, int32_t)>(&R::IntValue)),
        Slot(static_cast<int32_t (R::*)(int32_t, int32_t)>(&R::IntValue)),
        Slot(static_cast<double (R::*)(ByName, double)>(&R::FloatValue)),
        Slot(static_cast<double (R::*)(int32_t, double)>(&R::FloatValue)),
        Slot(static_cast<Text (R::*)(ByName, Text)>(&R::TextValue)),
        Slot(static_cast<Text (R::*)(int32_t, Text)>(&R::TextValue)),
        Slot(static_cast<uint8_t (R::*)(ByName)>(&R::IsNull)),
        Slot(static_cast<uint8_t (R::*)(int32_t)>(&R::IsNull)),
        Slot(&R::SelectRow),
        Slot(static_cast<int32_t (R::*)(int32_t, ByName, int32_t)>(&R::RowIntValue)),
        Slot(static_cast<int32_t (R::*)(int32_t, int32_t, int32_t)>(&R::RowIntValue)),
        Slot(static_cast<int64_t (R::*)(int32_t, ByName, int32_t)>(&R::RowInt64Value)),
        Slot(static_cast<int64_t (R::*)(int32_t, int32_t, int32_t)>(&R::RowInt64Value)),
        Slot(static_cast<Text (R::*)(int32_t, ByName, Text)>(&R::RowTextValue)),
        Slot(static_cast<Text (R::*)(int32_t, int32_t, Text)>(&R::RowTextValue)),
        Slot(static_cast<int32_t (R::*)(int32_t, ByName, int32_t)>(&R::ReservedGetter1)),
        Slot(static_cast<int32_t (R::*)(int32_t, int32_t, int32_t)>(&R::ReservedGetter1)),
        Slot(static_cast<int32_t (R::*)(int32_t, ByName, int32_t)>(&R::ReservedGetter2)),
        Slot(static_cast<int32_t (R::*)(int32_t, int32_t, int32_t)>(&R::ReservedGetter2)),
        Slot(static_cast<int32_t (R::*)(int32_t, ByName, int32_t)>(&R::ReservedGetter3)),
        Slot(static_cast<int32_t (R::*)(int32_t, int32_t, int32_t)>(&R::ReservedGetter3)),
        Slot(static_cast<int32_t (R::*)(int32_t, ByName, int32_t, int32_t)>(&R::ReservedGetter4)),
        Slot(static_cast<int32_t (R::*)(int32_t, int32_t, int32_t, int32_t)>(&R::ReservedGetter4)),
        Slot(static_cast<Text (R::*)(int32_t, ByName, char*, uint32_t, Text)>(&R::RowDateText)),
        Slot(static_cast<Text (R::*)(int32_t, int32_t, char*, uint32_t, Text)>(&R::RowDateText)),
        Slot(static_cast<int32_t (R::*)(int32_t, ByName, int32_t, int32_t, int32_t)>(
            &R::ReservedBufferGetter)),
        Slot(static_cast<int32_t (R::*)(int32_t, int32_t, int32_t, int32_t, int32_t)>(
            &R::ReservedBufferGetter)),
        Slot(static_cast<Text (R::*)(int32_t, ByName, int32_t, int32_t, int32_t)>(
            &R::ReservedTextGetter)),
        Slot(static_cast<Text (R::*)(int32_t, int32_t, int32_t, int32_t, int32_t)>(
            &R::ReservedTextGetter)),
        Slot(&R::FireNotification),
        Slot(&R::RaiseNotifyFlag),
    };
    // An operation appended to the interface needs an entry at the end of the list and a higher
    // count both here and in the loop.
    ASSERT_EQ(sizeof slots / sizeof slots[0], 36u);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(slots[i], i) << "operation " << i;
}

}  // namespace

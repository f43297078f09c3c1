// Members of the packed interface records lie at any offset. The units that
// handle those records are built without the alignment check (see
// tests/CMakeLists.txt); the inline and template code that they share with
// other units (the assertions' comparisons and printers, std::string's
// operators and its constructor from a literal) may be linked as another
// unit's copy, which has the check. So such code gets Aligned(member), never
// the member itself, and a text member is assigned, or initialised from a
// std::string, rather than brace-initialised from a literal. A member of a
// single byte is never misaligned.
#pragma once

// A copy of the member at its type's alignment. Internal linkage: each unit
// runs its own copy of this function, built as the unit is.
template <typename T>
static T Aligned(const T& member) {
    return member;
}

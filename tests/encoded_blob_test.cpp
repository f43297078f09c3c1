// The text form of stored byte values: EncodeBinary, DecodeBinary, EncodedBlob.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "database/cppsqlite3.h"
#include "database/encoded_blob.h"
#include "tests/support/local_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes AllByteValues() {
    Bytes bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

Bytes ExpectedFormOfAllByteValues() {
    Bytes text{0x01};
    for (int b = 0; b < 256; ++b) {
        unsigned char x = static_cast<unsigned char>(b - 1);
        if (x == 0x00) text.insert(text.end(), {0x01, 0x01});
        else if (x == 0x01) text.insert(text.end(), {0x01, 0x02});
        else if (x == 0x27) text.insert(text.end(), {0x01, 0x03});
        else text.push_back(x);
    }
    return text;
}

Bytes Encode(const Bytes& raw) {
    Bytes out(static_cast<size_t>(EncodedBufferSize(static_cast<int>(raw.size()))), 0xEE);
    int length = EncodeBinary(raw.data(), static_cast<int>(raw.size()), out.data());
    EXPECT_LT(length, static_cast<int>(out.size()));
    EXPECT_EQ(out[static_cast<size_t>(length)], 0) << "terminator";
    out.resize(static_cast<size_t>(length));
    return out;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes RandomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(generator());
    return bytes;
}

// Checks the properties of every text form of raw and that it decodes back.
void ExpectValidForm(const Bytes& raw, const Bytes& text) {
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text[0], 0x27);
    EXPECT_NE(text[0], 0x00);
    size_t escapes = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        ASSERT_NE(text[i], 0x00) << "at " << i;
        ASSERT_NE(text[i], 0x27) << "at " << i;
        if (text[i] == 0x01) {
            ASSERT_LT(i + 1, text.size());
            ASSERT_TRUE(text[i + 1] >= 0x01 && text[i + 1] <= 0x03) << "at " << i;
            ++escapes;
            ++i;
        }
    }
    EXPECT_EQ(text.size(), 1 + raw.size() + escapes);
    Bytes copy = text;
    copy.push_back(0);
    Bytes decoded(raw.size() + 1);
    ASSERT_EQ(DecodeBinary(copy.data(), decoded.data()), static_cast<int>(raw.size()));
    decoded.resize(raw.size());
    EXPECT_EQ(decoded, raw);
}

struct FormCase {
    const char* name;
    Bytes raw;
    Bytes text;
};

std::string CaseName(const ::testing::TestParamInfo<FormCase>& info) { return info.param.name; }

class EncodingFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(EncodingFormTest, WritesTheStoredFormAndReadsItBack) {
    const FormCase& c = GetParam();
    Bytes text = Encode(c.raw);
    EXPECT_EQ(text, c.text);
    if (!c.raw.empty()) ExpectValidForm(c.raw, text);

    EncodedBlob blob;
    blob.AssignRaw(c.raw.data(), static_cast<int>(c.raw.size()));
    EXPECT_EQ(std::string(blob.EncodedText()), AsText(c.text));
    EXPECT_EQ(blob.EncodedLength(), static_cast<int>(c.text.size()));

    EncodedBlob reader;
    reader.AssignEncoded(AsText(c.text).c_str());
    const unsigned char* bytes = reader.RawBytes();
    ASSERT_EQ(reader.RawLength(), static_cast<int>(c.raw.size()));
    EXPECT_EQ(Bytes(bytes, bytes + reader.RawLength()), c.raw);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EncodingFormTest,
    ::testing::Values(
        FormCase{"NoBytes", {}, {'x'}},
        FormCase{"Abc", {0x61, 0x62, 0x63}, {0x01, 0x60, 0x61, 0x62}},
        FormCase{"OneNul", {0x00}, {0x01, 0xFF}},
        FormCase{"SecondOffsetWins", {0x00, 0x01, 0x27}, {0x02, 0xFE, 0xFF, 0x25}},
        FormCase{"TenApostrophes", Bytes(10, 0x27),
                 Bytes{0x01, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26, 0x26}},
        FormCase{"AllByteValuesTieGoesToLowestOffset", AllByteValues(),
                 ExpectedFormOfAllByteValues()}),
    CaseName);

TEST(EncodingTest, AllByteValuesUseThreeEscapesAndTheirBufferSize) {
    EXPECT_EQ(Encode(AllByteValues()).size(), 260u);
    EXPECT_EQ(EncodedBufferSize(256), 262);
    EXPECT_EQ(EncodedBufferSize(0), 3);
    EXPECT_EQ(EncodedBufferSize(kMaxEncodableBytes), 2147483519 / 254 + 3);
}

TEST(EncodingTest, NegativeCountWritesTheEmptyForm) {
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(EncodeBinary(nullptr, -5, out), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "x");
}

TEST(EncodingTest, InputsBelow85BytesNeedNoEscape) {
    Bytes consecutive(84);
    for (int i = 0; i < 84; ++i) consecutive[i] = static_cast<unsigned char>(i);
    for (const Bytes& raw : {consecutive, RandomBytes(84, 1), RandomBytes(33, 2), Bytes(84, 0x27)}) {
        Bytes text = Encode(raw);
        EXPECT_EQ(text.size(), raw.size() + 1);
        ExpectValidForm(raw, text);
    }
}

// Inputs long enough for the word-at-a-time paths, with escapes at every
// position of a word and runs that need none.
TEST(EncodingTest, LongInputsKeepEveryProperty) {
    std::vector<Bytes> inputs;
    for (size_t length : {8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 300u, 4099u, 65536u}) {
        inputs.push_back(RandomBytes(length, static_cast<unsigned>(length)));
    }
    Bytes dense;
    for (int round = 0; round < 40; ++round) {
        Bytes all = AllByteValues();
        dense.insert(dense.end(), all.begin(), all.end());
    }
    inputs.push_back(dense);
    inputs.push_back(Bytes(1000, 0x01));
    for (const Bytes& raw : inputs) {
        SCOPED_TRACE(raw.size());
        ExpectValidForm(raw, Encode(raw));
    }
    Bytes denseText = Encode(dense);
    EXPECT_EQ(denseText.size(), 1 + dense.size() + 3 * 40) << "each offset costs three per round";
    EXPECT_EQ(denseText[0], 0x01);
}

TEST(DecodingTest, DecodesInPlace) {
    Bytes dense;
    for (int round = 0; round < 20; ++round) {
        Bytes all = AllByteValues();
        std::shuffle(all.begin(), all.end(), std::mt19937(static_cast<unsigned>(round)));
        dense.insert(dense.end(), all.begin(), all.end());
    }
    for (const Bytes& raw : {RandomBytes(1000, 7), RandomBytes(65536, 8), dense}) {
        SCOPED_TRACE(raw.size());
        Bytes text = Encode(raw);
        text.push_back(0);
        ASSERT_EQ(DecodeBinary(text.data(), text.data()), static_cast<int>(raw.size()));
        EXPECT_EQ(Bytes(text.begin(), text.begin() + static_cast<long>(raw.size())), raw);
    }
}

TEST(DecodingTest, ShortTextsDecodeToNoBytes) {
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    for (const char* text : {"", "x", "\x05", "\x27"}) {
        EXPECT_EQ(DecodeBinary(reinterpret_cast<const unsigned char*>(text), out), 0) << text;
    }
    EXPECT_EQ(out[0], 0xEE) << "nothing written";
}

TEST(DecodingTest, AnyOffsetByteIsAccepted) {
    // Offset 0x27 is never written, but a stored text that has it still reads.
    const unsigned char text[] = {0x27, 0x01, 0x01, 0x10, 0x00};
    unsigned char out[4] = {};
    ASSERT_EQ(DecodeBinary(text, out), 2);
    EXPECT_EQ(out[0], 0x27);
    EXPECT_EQ(out[1], 0x37);
}

TEST(DecodingTest, BadEscapesAreRefused) {
    const std::vector<std::string> texts = {
        "\x05\x01\x04", "\x05\x01", "\x05\x01\x7F", std::string("\x05") + std::string(20, 'a') + "\x01",
        std::string("\x05") + std::string(20, 'a') + "\x01\x05" + std::string(20, 'b')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        Bytes out(text.size() + 1);
        EXPECT_EQ(DecodeBinary(reinterpret_cast<const unsigned char*>(text.c_str()), out.data()), -1);

        EncodedBlob blob;
        blob.AssignEncoded(text.c_str());
        try {
            blob.RawBytes();
            ADD_FAILURE() << "no exception";
        } catch (const CppSQLite3Exception& error) {
            EXPECT_EQ(error.Code(), CPPSQLITE_ERROR);
            EXPECT_STREQ(error.Message(), "CPPSQLITE_ERROR[1000]: Cannot decode binary");
        }
        EXPECT_EQ(blob.RawLength(), -1);
    }
}

TEST(EncodedBlobTest, NullAndEmptyTextsHoldNoBytes) {
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        EncodedBlob blob;
        blob.AssignEncoded(text);
        EXPECT_EQ(blob.EncodedLength(), 0);
        ASSERT_NE(blob.RawBytes(), nullptr);
        EXPECT_EQ(blob.RawLength(), 0);
    }
}

TEST(EncodedBlobTest, RefusesCountsWhoseBufferSizeWouldNotFit) {
    for (int count : {-1, -1000, kMaxEncodableBytes + 1, 2147483647}) {
        EncodedBlob blob;
        try {
            blob.ReserveRaw(count);
            ADD_FAILURE() << count;
        } catch (const CppSQLite3Exception& error) {
            EXPECT_STREQ(error.Message(), "CPPSQLITE_ERROR[1000]: Cannot allocate memory");
        }
        EXPECT_EQ(blob.RawLength(), 0);
    }
}

TEST(EncodedBlobTest, ConvertsBackAndForthInPlace) {
    Bytes raw = {0x00, 0x01, 0x27, 0x41, 0x00};
    EncodedBlob blob;
    blob.AssignRaw(raw.data(), static_cast<int>(raw.size()));
    const std::string text = blob.EncodedText();
    EXPECT_EQ(blob.EncodedText(), blob.EncodedText()) << "asking again keeps the form";
    const unsigned char* bytes = blob.RawBytes();
    ASSERT_EQ(blob.RawLength(), 5);
    EXPECT_EQ(Bytes(bytes, bytes + 5), raw);
    EXPECT_EQ(std::string(blob.EncodedText()), text);
    blob.FreeBuffer();
    EXPECT_EQ(blob.RawLength(), 0);
}

// A stored text written with an offset that leaves apostrophes unescaped
// re-encodes to a longer text than the one it was read from.
TEST(EncodedBlobTest, ReencodingALooseStoredTextStaysInsideItsBuffer) {
    std::string loose = "\x02";
    for (int round = 0; round < 8; ++round) {
        for (int x = 0x02; x <= 0xFF; ++x) loose.push_back(static_cast<char>(x));
        loose += "\x01\x01\x01\x02";
    }
    EncodedBlob blob;
    blob.AssignEncoded(loose.c_str());
    const unsigned char* bytes = blob.RawBytes();
    Bytes raw(bytes, bytes + blob.RawLength());
    ASSERT_EQ(raw.size(), 8u * 256u);
    const char* text = blob.EncodedText();
    EXPECT_GT(std::string(text).size(), loose.size());
    ExpectValidForm(raw, Bytes(text, text + std::string(text).size()));
}

// The text reaches the file through %Q unchanged and comes back through the
// get-table call as the same cell.
class StoredCellTest : public LocalStoreTest {};

TEST_F(StoredCellTest, CellHoldsTheExactTextForm) {
    const std::vector<Bytes> values = {{}, {0x61, 0x62, 0x63}, {0x00, 0x01, 0x27}, Bytes(10, 0x27),
                                       AllByteValues(), RandomBytes(5000, 3)};
    CppSQLite3DB db;
    db.OpenFile(DatabasePath().c_str());
    db.RunUpdate("create table Cells (id integer, data blob);");
    SqlFormatBuffer sql;
    for (size_t id = 0; id < values.size(); ++id) {
        EncodedBlob blob;
        blob.AssignRaw(values[id].data(), static_cast<int>(values[id].size()));
        db.RunUpdate(sql.Format("insert into Cells values (%d, %Q);", static_cast<int>(id),
                                blob.EncodedText()));
    }
    for (size_t id = 0; id < values.size(); ++id) {
        SCOPED_TRACE(id);
        const std::string expected = AsText(Encode(values[id]));
        std::vector<std::string> stored =
            QueryRaw("select data from Cells where id = " + std::to_string(id) + ";");
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0], expected);
        EXPECT_EQ(QueryRaw("select typeof(data) from Cells where id = " + std::to_string(id) + ";"),
                  std::vector<std::string>{"text"});

        CppSQLite3Table table = db.LoadTable(
            sql.Format("select data from Cells where id = %d;", static_cast<int>(id)));
        EncodedBlob reader;
        reader.AssignEncoded(table.Cell("data"));
        const unsigned char* bytes = reader.RawBytes();
        EXPECT_EQ(Bytes(bytes, bytes + reader.RawLength()), values[id]);
    }
}

}  // namespace

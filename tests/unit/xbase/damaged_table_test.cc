// Opening damaged data files: each gives its error or a clean return, never
// a read outside a buffer (these also run in the sanitizer tree).
#include <cstring>

#include "xbase_fixture.h"

namespace xbase_test {
namespace {

class DamagedTableTest : public EngineTest {
 protected:
  // A valid three-record table without memo fields, as bytes.
  std::string Valid() {
    if (valid_.empty()) {
      DATA4 *data = MakeTable("valid", kPlain, 3);
      if (data != nullptr) d4close(data);
      valid_ = Bytes("valid.dbf");
    }
    return valid_;
  }
  // Opens bytes as a table with error printing off; returns the handle.
  DATA4 *OpenBytes(const std::string &bytes) {
    dir.Write("damaged.dbf", bytes);
    cb.error_off = 1;
    cb.error_code = 0;
    return d4open(&cb, Path("damaged").c_str());
  }

 private:
  std::string valid_;
};

void Put16(std::string &bytes, size_t at, unsigned v) {
  bytes[at] = static_cast<char>(v & 0xFF);
  bytes[at + 1] = static_cast<char>(v >> 8);
}

TEST_F(DamagedTableTest, BrokenHeadersAreRefused) {
  const std::string valid = Valid();
  struct Case { const char *what; std::string bytes; int error; } cases[] = {
      {"empty file", "", e4read},
      {"truncated header", valid.substr(0, 20), e4read},
      {"descriptors cut off", valid.substr(0, 100), e4read},
      {"header length 32", [&] { std::string b = valid; Put16(b, 8, 32); return b; }(), e4data},
      {"header length 0", [&] { std::string b = valid; Put16(b, 8, 0); return b; }(), e4data},
      {"record length too small", [&] { std::string b = valid; Put16(b, 10, 20); return b; }(), e4data},
      {"record length too large", [&] { std::string b = valid; Put16(b, 10, 400); return b; }(), e4data},
      {"record length zero", [&] { std::string b = valid; Put16(b, 10, 0); return b; }(), e4data},
      {"field width changed", [&] { std::string b = valid; b[32 + 16] = 30; return b; }(), e4data},
      {"header length past the file", [&] { std::string b = valid; Put16(b, 8, 60000); return b; }(), e4read},
      {"descriptor area cut", [&] { std::string b = valid; b[128] = 'X'; Put16(b, 8, 120); return b; }(), e4data},
  };
  for (const Case &c : cases) {
    DATA4 *data = OpenBytes(c.bytes);
    EXPECT_EQ(data, nullptr) << c.what;
    if (data != nullptr) d4close(data);
    EXPECT_EQ(cb.error_code, c.error) << c.what;
    EXPECT_EQ(cb.data_list.n_link, 0) << c.what;
  }
}

TEST_F(DamagedTableTest, HeaderWithoutTerminatorIsAccepted) {
  std::string bytes = Valid();
  // Three descriptors exactly, no 0x0D: header length 128.
  std::string cut = bytes.substr(0, 128) + bytes.substr(129);
  Put16(cut, 8, 128);
  DATA4 *data = OpenBytes(cut);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(d4num_fields(data), 3);
  ASSERT_EQ(d4go(data, 2), 0);
  EXPECT_STREQ(f4str(d4field(data, "NAME")), "row2                ");
}

TEST_F(DamagedTableTest, RecordCountLargerThanTheFile) {
  std::string bytes = Valid();
  bytes[4] = 100;
  DATA4 *data = OpenBytes(bytes);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(d4reccount(data), 100);
  EXPECT_EQ(d4go(data, 3), 0);
  EXPECT_EQ(d4go(data, 50), e4read);
  EXPECT_EQ(d4recno(data), -1);
  cb.error_code = 0;
  EXPECT_EQ(d4bottom(data), e4read);
  cb.error_code = 0;
  cb.go_error = 0;
  EXPECT_EQ(d4top(data), 0);
  EXPECT_EQ(d4skip(data, 2), 0);
  EXPECT_EQ(d4skip(data, 1), r4eof);  // the file ends here
  EXPECT_EQ(d4recno(data), 101);
  // An append would count 97 records that are not there: it refuses, and
  // the repair cuts the count back to the whole records in the file.
  EXPECT_EQ(d4append_blank(data), e4index);
  cb.error_code = 0;
  EXPECT_EQ(d4reccount(data), 100);
  ASSERT_EQ(d4repair(data), 0);
  EXPECT_EQ(d4reccount(data), 3);
  ASSERT_EQ(d4append_blank(data), 0);
  EXPECT_EQ(d4recno(data), 4);
  d4close(data);
  EXPECT_EQ(Bytes("damaged.dbf").size(), Valid().size() + 32);
}

TEST_F(DamagedTableTest, NegativeRecordCountAndOddFieldWidths) {
  std::string bytes = Valid();
  bytes[7] = static_cast<char>(0x80);
  DATA4 *data = OpenBytes(bytes);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(d4reccount(data), -1);
  EXPECT_EQ(cb.error_code, 0);
  EXPECT_EQ(d4bottom(data), -1);
  d4close(data);

  // A date field whose descriptor says 3 bytes: record length adjusted so
  // the header adds up; dates are still read and written within the field.
  bytes = Valid();
  bytes[96 + 16] = 3;
  Put16(bytes, 10, 1 + 20 + 3 + 3);
  data = OpenBytes(bytes);
  ASSERT_NE(data, nullptr);
  FIELD4 *born = d4field(data, "BORN");
  ASSERT_NE(born, nullptr);
  ASSERT_EQ(d4go(data, 1), 0);
  f4assign_long(born, 2451545);
  EXPECT_EQ(std::string(f4ptr(born), 3), "200");
  EXPECT_EQ(f4long(born), -1);
  EXPECT_EQ(data->record[data->record_width], '\0');
}

TEST_F(DamagedTableTest, GarbageDescriptorsNeverReadOutside) {
  // Descriptors full of every byte value, with the record length patched to
  // what they add up to, must open and navigate without faults.
  std::string bytes = Valid();
  for (int seed = 0; seed < 64; seed++) {
    std::string b = bytes;
    unsigned sum = 1;
    for (int f = 0; f < 3; f++) {
      size_t at = 32 + 32 * f;
      b[at + 11] = "CNDLMGFX"[(seed + f) % 8];
      b[at + 16] = static_cast<char>((seed * 37 + f * 11) & 0xFF);
      b[at + 17] = static_cast<char>((seed * 13 + f) % 3);
      char type = b[at + 11];
      unsigned width = static_cast<unsigned char>(b[at + 16]);
      if (type != 'N' && type != 'F' && type != 'D' && type != 'L' && type != 'M' && type != 'G')
        width += 256u * static_cast<unsigned char>(b[at + 17]);
      sum += width;
    }
    if (sum >= 65535) continue;
    Put16(b, 10, sum);
    DATA4 *data = OpenBytes(b);
    if (data == nullptr) continue;  // a memo type without a memo file
    d4top(data);
    cb.error_code = 0;
    for (int j = 1; j <= d4num_fields(data); j++) {
      FIELD4 *field = &data->fields[j - 1];
      f4str(field);
      f4long(field);
      f4double(field);
      f4assign_double(field, -123.456);
      f4assign_long(field, 2451545);
    }
    d4close(data);
  }
}

}  // namespace
}  // namespace xbase_test

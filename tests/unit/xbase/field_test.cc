// Fields: lookup, and the stored text of every field type.
#include <cstring>

#include "xbase_fixture.h"

namespace xbase_test {
namespace {

// Name, type, width and decimals per field, ended by the nullptr entry; the order fixes the
// 1-based numbers, so N62 is field 3 and FLAG is field 8.
const FIELD4INFO kAllTypes[] = {
    {"TEXT", 'C', 8, 0}, {"N4", 'N', 4, 0},  {"N62", 'N', 6, 2}, {"N42", 'N', 4, 2},
    {"N52", 'N', 5, 2},  {"F83", 'F', 8, 3}, {"DAY", 'D', 8, 0}, {"FLAG", 'L', 1, 0},
    {nullptr, 0, 0, 0}};

class FieldTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    data = d4create(&cb, Path("types").c_str(), kAllTypes, nullptr);
    ASSERT_NE(data, nullptr);
    // Every test starts with one blank record, record 1, appended to the new table.
    ASSERT_EQ(d4append_blank(data), 0);
  }
  // Returns the field's raw bytes at full width, unterminated, so padding and '*' fill stay
  // visible.
  std::string Stored(const char *name) {
    FIELD4 *field = d4field(data, name);
    return std::string(f4ptr(field), f4len(field));
  }
  DATA4 *data = nullptr;
};

TEST_F(FieldTest, NumbersAsStored) {
  // A value too wide for its field fills it with '*': 12345 and -1000 each need 5 places in N4,
  // while -999 fits. Decimals are rounded and padded: -12.345 in N62 gives -12.35, 7.9 in N4 gives
  // 8, a whole 7 gets .00.
  struct Case { const char *field; double value; bool as_long; const char *stored; } cases[] = {
      {"N4", 12345, true, "****"},  {"N4", -5, true, "  -5"},     {"N4", 0, true, "   0"},
      {"N4", -999, true, "-999"},   {"N4", -1000, true, "****"},  {"N62", 3.14159, false, "  3.14"},
      {"N42", 0.5, false, "0.50"},  {"N52", 0.5, false, " 0.50"}, {"N62", 7, true, "  7.00"},
      {"N62", -12.345, false, "-12.35"}, {"N62", 1000, false, "******"},
      {"F83", 2.0 / 3, false, "   0.667"}, {"N4", 7.9, false, "   8"},
      {"TEXT", 42, true, "      42"},
  };
  for (const Case &c : cases) {
    FIELD4 *field = d4field(data, c.field);
    if (c.as_long)
      f4assign_long(field, static_cast<long>(c.value));
    else
      f4assign_double(field, c.value);
    EXPECT_EQ(Stored(c.field), c.stored) << c.field << " " << c.value;
  }
  // f4assign_int stores the same text as f4assign_long.
  f4assign_int(d4field(data, "N62"), 7);
  EXPECT_EQ(Stored("N62"), "  7.00");
}

TEST_F(FieldTest, NumbersReadBack) {
  // Blank and '*'-filled text read as 0, the fraction of 3.14 is dropped by f4long, and the text "
  // 12abc  " yields its leading number 12.
  struct Case { const char *field; const char *stored; long as_long; double as_double; } cases[] = {
      {"N4", "  -5", -5, -5},     {"N62", "  3.14", 3, 3.14}, {"N4", "    ", 0, 0},
      {"N4", "****", 0, 0},       {"TEXT", " 12abc  ", 12, 12},
  };
  for (const Case &c : cases) {
    FIELD4 *field = d4field(data, c.field);
    f4assign(field, c.stored);
    EXPECT_EQ(f4long(field), c.as_long) << c.stored;
    EXPECT_EQ(f4int(field), static_cast<int>(c.as_long)) << c.stored;
    EXPECT_DOUBLE_EQ(f4double(field), c.as_double) << c.stored;
  }
}

TEST_F(FieldTest, DatesAreJulianDayNumbers) {
  FIELD4 *day = d4field(data, "DAY");
  // A date field takes a Julian day number: 2451545 is stored as 20000101.
  f4assign_long(day, 2451545);
  EXPECT_EQ(Stored("DAY"), "20000101");
  EXPECT_EQ(f4long(day), 2451545);
  EXPECT_DOUBLE_EQ(f4double(day), 2451545);
  // 2451604.9 loses its fraction: 2451604 is 59 days after 2451545, so February 29; rounding up
  // would have given March 1.
  f4assign_double(day, 2451604.9);
  EXPECT_EQ(Stored("DAY"), "20000229");
  // Day 0 stores blanks, and blanks read back as 0.
  f4assign_long(day, 0);
  EXPECT_EQ(Stored("DAY"), "        ");
  EXPECT_EQ(f4long(day), 0);
  // 1999 has no February 29, so this date reads as -1.
  f4assign(day, "19990229");
  EXPECT_EQ(f4long(day), -1);
  // A day this large does not fit the eight digits and is starred; only the first four bytes are
  // checked.
  f4assign_double(day, 1e300);
  EXPECT_EQ(Stored("DAY").substr(0, 4), "****");
  // A negative day stores blanks, as day 0 does.
  f4assign_double(day, -3);
  EXPECT_EQ(Stored("DAY"), "        ");
}

TEST_F(FieldTest, TextAssignmentAndCopies) {
  FIELD4 *text = d4field(data, "TEXT");
  // Text is padded with spaces to the width of 8 and cut off beyond it; f4assign_n takes only its
  // first n bytes.
  f4assign(text, "abc");
  EXPECT_EQ(Stored("TEXT"), "abc     ");
  f4assign(text, "longer than eight");
  EXPECT_EQ(Stored("TEXT"), "longer t");
  f4assign_n(text, "xyz123", 2);
  EXPECT_EQ(Stored("TEXT"), "xy      ");
  f4assign(text, "12345678");
  char nine[9], five[5];
  // f4ncpy copies at most size - 1 bytes, adds a terminator and returns the count: 8 for nine
  // bytes, 4 for five, 0 for size 0.
  EXPECT_EQ(f4ncpy(text, nine, sizeof nine), 8u);
  EXPECT_STREQ(nine, "12345678");
  EXPECT_EQ(f4ncpy(text, five, sizeof five), 4u);
  EXPECT_STREQ(five, "1234");
  EXPECT_EQ(f4ncpy(text, five, 0), 0u);
  // Because the buffer is shared, a later f4str on any field overwrites this text.
  char *shared = f4str(text);
  EXPECT_STREQ(shared, "12345678");
  EXPECT_EQ(f4str(d4field(data, "FLAG")), shared);  // one buffer for every field
  f4blank(text);
  EXPECT_EQ(Stored("TEXT"), "        ");
  f4assign(d4field(data, "FLAG"), "T");
  EXPECT_EQ(Stored("FLAG"), "T");
}

TEST_F(FieldTest, AssignmentsMarkTheRecordChangedAndStayInTheBuffer) {
  ASSERT_EQ(d4go(data, 1), 0);
  // d4changed is 0 right after d4go and 1 once a field is assigned; the text reaches types.dbf
  // only at d4update.
  EXPECT_EQ(d4changed(data, -1), 0);
  f4assign(d4field(data, "TEXT"), "buffered");
  EXPECT_EQ(d4changed(data, -1), 1);
  std::string bytes = Bytes("types.dbf");
  EXPECT_EQ(bytes.find("buffered"), std::string::npos);
  ASSERT_EQ(d4update(data), 0);
  EXPECT_NE(Bytes("types.dbf").find("buffered"), std::string::npos);
}

TEST_F(FieldTest, LookupByName) {
  // Lookup ignores case and trailing spaces, and f4name gives the name as stored.
  EXPECT_EQ(d4field_number(data, "n62"), 3);
  EXPECT_EQ(d4field_number(data, "FLAG   "), 8);
  EXPECT_NE(d4field(data, "text"), nullptr);
  EXPECT_STREQ(f4name(d4field(data, "Day")), "DAY");
  // With field_name_error clear, an unknown name returns nullptr and leaves error_code at 0; set,
  // it prints the report below, returns -1 and sets e4field_name.
  cb.field_name_error = 0;
  EXPECT_EQ(d4field(data, "NOPE"), nullptr);
  EXPECT_EQ(cb.error_code, 0);
  cb.field_name_error = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(d4field_number(data, "NOPE"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\r\n\r\nError Number  -210\r\nUnrecognized Field Name\r\nNOPE\r\nPress Enter ...");
  EXPECT_EQ(cb.error_code, e4field_name);
}

TEST_F(FieldTest, LowerCaseDescriptorNamesCannotBeFound) {
  // Closed first so the reopened handle reads the patched header; byte 32 is the first letter of
  // the first field descriptor's name.
  ASSERT_EQ(d4close(data), 0);
  std::string bytes = Bytes("types.dbf");
  bytes[32] = 't';  // "tEXT"
  dir.Write("types.dbf", bytes);
  data = d4open(&cb, Path("types").c_str());
  ASSERT_NE(data, nullptr);
  cb.field_name_error = 0;
  // A lowercase stored name is not found even by its exact spelling, yet d4field_j reaches it by
  // number.
  EXPECT_EQ(d4field(data, "tEXT"), nullptr);
  EXPECT_STREQ(f4name(d4field_j(data, 1)), "tEXT");
}

}  // namespace
}  // namespace xbase_test

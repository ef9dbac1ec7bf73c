// Shared set-up of the memo tests: an engine with error printing off, a
// fresh directory, a table NAME C 10 / NOTE M 10, and raw access to the
// bytes of its files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "cgi_runner.h"
#include "d4all.h"

namespace talvo::test {

class MemoFixture : public ::testing::Test {
 protected:
  // The test table: header 97 bytes, records of 21 bytes, NOTE at offset 11.
  static constexpr long kHeaderLen = 97;
  static constexpr long kRecordLen = 21;
  static constexpr long kNoteOffset = 11;

  void SetUp() override {
    d4init(&c4_);
    c4_.error_off = 1;
  }
  void TearDown() override { d4init_undo(&c4_); }

  std::string Path(const std::string &name) const { return dir_.path() + "/" + name; }

  DATA4 *CreateTable() {
    static const FIELD4INFO fields[] = {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}, {nullptr, 0, 0, 0}};
    return d4create(&c4_, Path("t.dbf").c_str(), fields, nullptr);
  }

  // Appends a record with the given name and memo text.
  void Append(DATA4 *data, const std::string &name, const std::string &note) {
    ASSERT_EQ(d4append_start(data, 0), 0);
    d4blank(data);
    f4assign(d4field(data, "NAME"), name.c_str());
    ASSERT_EQ(f4memo_assign_n(d4field(data, "NOTE"), note.data(), unsigned(note.size())), 0);
    ASSERT_EQ(d4append(data), 0);
  }

  std::string Note(DATA4 *data, long recno) {
    EXPECT_EQ(d4go(data, recno), 0);
    FIELD4 *note = d4field(data, "NOTE");
    const char *text = f4memo_ptr(note);
    return text ? std::string(text, f4memo_len(note)) : "<error>";
  }

  // The NOTE field as stored in record recno of the file.
  std::string NoteField(long recno) const {
    return Bytes("t.dbf").substr(size_t(kHeaderLen + (recno - 1) * kRecordLen + kNoteOffset), 10);
  }

  std::string Bytes(const std::string &name) const { return dir_.Read(name); }

  void Patch(const std::string &name, long pos, const std::string &bytes) const {
    std::fstream f(Path(name), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(pos);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(f.good());
  }

  static uint32_t Be32(const std::string &bytes, size_t pos) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + pos);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
  static std::string Be32Bytes(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  }
  uint32_t NextFreeBlock() const { return Be32(Bytes("t.fpt"), 0); }

  CODE4 c4_;
  TempDir dir_;
};

}  // namespace talvo::test

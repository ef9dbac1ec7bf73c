// Interoperability with independent implementations of the formats: tables
// written by xbtool are read field for field by python3-dbfread and
// python3-dbf, and a FoxPro table with memos written by python3-dbf is read
// field for field by xbtool, then changed by it and read back by both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbtool_run.h"

namespace talvo::test {
namespace {

const std::vector<std::string> kFields = {"NAME:C:20", "COUNT:N:5",  "PRICE:N:9:2",
                                          "BORN:D:8",  "OK:L:1",     "NOTE:M:10"};
const char *const kNames[] = {"NAME", "COUNT", "PRICE", "BORN", "OK", "NOTE"};

// Several kilobytes of text with tabs and line ends.
std::string LongMemo() {
  std::string text;
  for (int i = 0; i < 300; i++) text += "line " + std::to_string(i) + "\twith a tab\r\n";
  return text;
}

std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

struct Record {
  std::vector<std::string> input;  // values as given to import
  std::vector<std::string> read;   // values as the python readers print them
  std::string dump;                // the stored text after the record number and flag
};

std::vector<Record> Records() {
  std::string memo = LongMemo();
  return {
      {{"Kim Talvo", "12", "3.5", "20010203", "T", memo},
       {"Kim Talvo", "12", "3.50", "20010203", "T", memo},
       "Kim Talvo           \t   12\t     3.50\t20010203\tT\t" + Escape(memo)},
      {{"", "", "", "", "", ""},
       {"", "", "", "", "", ""},
       "                    \t     \t         \t        \t?\t"},
      {{"negative", "-42", "-1234.56", "19991231", "F", "short memo"},
       {"negative", "-42", "-1234.56", "19991231", "F", "short memo"},
       "negative            \t  -42\t -1234.56\t19991231\tF\tshort memo"},
      {{"back\\slash", "99999", "0.5", "20261212", "T", "x"},
       {"back\\slash", "99999", "0.50", "20261212", "T", "x"},
       "back\\\\slash          \t99999\t     0.50\t20261212\tT\tx"},
  };
}

std::string ImportText(const std::vector<Record> &records) {
  std::string text;
  for (const Record &r : records) {
    for (size_t j = 0; j < r.input.size(); j++) {
      if (j > 0) text += '\t';
      text += Escape(r.input[j]);
    }
    text += "\n";
  }
  return text;
}

// What oracle_read.py prints when both readers see `records`.
std::string ReaderLines(const std::vector<Record> &records) {
  std::string out;
  for (const char *reader : {"dbfread", "dbf"}) {
    for (size_t r = 0; r < records.size(); r++)
      for (size_t j = 0; j < records[r].read.size(); j++)
        out += std::string(reader) + "\t" + std::to_string(r + 1) + "\t" + kNames[j] + "\t" +
               Escape(records[r].read[j]) + "\n";
  }
  return out;
}

class InteropTest : public ::testing::Test {
 protected:
  ToolRun Tool(std::vector<std::string> args, const std::string &input = "") {
    ToolRun run = Xbtool(dir_, std::move(args), input);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return run;
  }
  std::string PythonReaders() {
    ToolRun run = Python(dir_, "oracle_read.py", {"t.dbf"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  TempDir dir_;
};

TEST_F(InteropTest, PythonReadersReadOurTablesFieldForField) {
  std::vector<Record> records = Records();
  std::vector<std::string> create = {"create", "t.dbf"};
  create.insert(create.end(), kFields.begin(), kFields.end());
  Tool(create);
  // The first record through append, the others through import; then the
  // long memo is rewritten twice so that it moves and leaves dead blocks.
  std::vector<std::string> append = {"append", "t.dbf"};
  for (size_t j = 0; j < records[0].input.size(); j++)
    append.push_back(std::string(kNames[j]) + "=" + records[0].input[j]);
  Tool(append);
  Tool({"import", "t.dbf"}, ImportText({records.begin() + 1, records.end()}));
  Tool({"set", "t.dbf", "1", "NOTE=short for now"});
  Tool({"set", "t.dbf", "1", "NOTE=" + records[0].input[5]});
  EXPECT_EQ(PythonReaders(), ReaderLines(records));

  // Compression rewrites every memo reference zero-filled ("0000000000" for
  // the empty memo); the readers still see the same values.
  Tool({"pack-memo", "t.dbf"});
  EXPECT_EQ(PythonReaders(), ReaderLines(records));
  EXPECT_EQ(Tool({"check", "t.dbf"}).out, "ok\n");
}

TEST_F(InteropTest, OurEngineReadsAndChangesAFoxProTableWrittenByPython) {
  std::vector<Record> records = Records();
  std::vector<std::string> args = {"t.dbf", "64"};
  args.insert(args.end(), kFields.begin(), kFields.end());
  ToolRun written = Python(dir_, "oracle_write.py", args, ImportText(records));
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Tool({"check", "t.dbf"}).out, "ok\n");  // no end-of-file marker is no fault

  std::string expected;
  for (size_t r = 0; r < records.size(); r++)
    expected += std::to_string(r + 1) + "\t \t" + records[r].dump + "\n";
  EXPECT_EQ(Tool({"dump", "t.dbf"}).out, expected);
  std::string info = Tool({"info", "t.dbf"}).out;
  EXPECT_NE(info.find("version\t0xF5\n"), std::string::npos) << info;
  EXPECT_NE(info.find("memo block size\t64\n"), std::string::npos) << info;

  // Our writes into the 64-byte-block file: a memo that grows, a memo that
  // appears, a new record; python3-dbf wrote a blank logical as "?".
  records[2].read[5] = records[2].input[5] = std::string(1000, 'g');
  records[1].read[5] = records[1].input[5] = "now there is text";
  Tool({"set", "t.dbf", "3", "NOTE=" + records[2].input[5]});
  Tool({"set", "t.dbf", "2", "NOTE=" + records[1].input[5]});
  Record added = {{"added", "7", "70", "20261212", "F", "new memo"},
                  {"added", "7", "70.00", "20261212", "F", "new memo"}, ""};
  records.push_back(added);
  Tool({"import", "t.dbf"}, ImportText({added}));
  EXPECT_EQ(PythonReaders(), ReaderLines(records));
  EXPECT_EQ(Tool({"check", "t.dbf"}).out, "ok\n");
}

}  // namespace
}  // namespace talvo::test

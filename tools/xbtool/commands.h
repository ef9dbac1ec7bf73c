// xbtool's commands. Each takes the engine settings and its arguments
// (the table name first) and returns the process exit status: 0 done,
// 1 the engine reported an error (already printed), 2 bad arguments or
// input (explained on standard error).
#pragma once

#include <string>
#include <vector>

struct CODE4;

namespace xbtool {

using Args = std::vector<std::string>;

struct Command {
  const char *name;
  const char *usage;  // the arguments after the command name
  size_t min_args;    // table name included
  int (*run)(CODE4 *c4, const Args &args);
};

// The command table, ended by a row whose name is null.
extern const Command kCommands[];

int CreateTable(CODE4 *c4, const Args &args);
int ShowInfo(CODE4 *c4, const Args &args);
int PackMemo(CODE4 *c4, const Args &args);
int AppendRecord(CODE4 *c4, const Args &args);
int ImportRecords(CODE4 *c4, const Args &args);
int DumpRecords(CODE4 *c4, const Args &args);
int SetFields(CODE4 *c4, const Args &args);
int DeleteRecord(CODE4 *c4, const Args &args);
int RecallRecord(CODE4 *c4, const Args &args);
int CreateIndex(CODE4 *c4, const Args &args);
int ShowTags(CODE4 *c4, const Args &args);
int WalkTag(CODE4 *c4, const Args &args);
int SeekTag(CODE4 *c4, const Args &args);
int ReindexTable(CODE4 *c4, const Args &args);
int CheckTable(CODE4 *c4, const Args &args);
int EvalExpression(CODE4 *c4, const Args &args);

// Prints a usage or input complaint on standard error and returns 2.
int Complain(const std::string &message);

}  // namespace xbtool

// xbtool: an operator's command-line tool on the xBase engine. It creates
// tables, appends, imports, changes, deletes and recalls records, dumps and
// describes tables and compresses memo files, printing engine errors as the
// engine reports them. A command is one row of kCommands.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "d4all.h"

namespace xbtool {

const Command kCommands[] = {
    {"create", "TABLE NAME:TYPE[:WIDTH[:DEC]]...", 2, CreateTable},
    {"append", "TABLE NAME=VALUE...", 1, AppendRecord},
    {"import", "TABLE < tab-separated records", 1, ImportRecords},
    {"dump", "TABLE", 1, DumpRecords},
    {"info", "TABLE", 1, ShowInfo},
    {"set", "TABLE RECNO NAME=VALUE...", 3, SetFields},
    {"delete", "TABLE RECNO", 2, DeleteRecord},
    {"recall", "TABLE RECNO", 2, RecallRecord},
    {"pack-memo", "TABLE", 1, PackMemo},
    {"index", "TABLE --tag NAME --key EXPR [--filter EXPR] [--unique CODE] [--descending]...", 3,
     CreateIndex},
    {"tags", "TABLE", 1, ShowTags},
    {"walk", "TABLE TAG [--reverse]", 2, WalkTag},
    {"seek", "TABLE TAG TEXT", 3, SeekTag},
    {"reindex", "TABLE", 1, ReindexTable},
    {"check", "TABLE", 1, CheckTable},
    {"eval", "TABLE EXPRESSION [RECNO]", 2, EvalExpression},
    {nullptr, nullptr, 0, nullptr},
};

int Complain(const std::string &message) {
  std::fprintf(stderr, "xbtool: %s\n", message.c_str());
  return 2;
}

namespace {

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const Command *c = kCommands; c->name; ++c)
    std::fprintf(stderr, "  xbtool %s %s\n", c->name, c->usage);
  return 2;
}

const Command *FindCommand(const char *name) {
  for (const Command *c = kCommands; c->name; ++c)
    if (std::strcmp(c->name, name) == 0) return c;
  return nullptr;
}

}  // namespace
}  // namespace xbtool

int main(int argc, char **argv) {
  using namespace xbtool;
  if (argc < 2) return Usage();
  const Command *command = FindCommand(argv[1]);
  if (command == nullptr) return Usage();
  Args args(argv + 2, argv + argc);
  if (args.size() < command->min_args) {
    std::fprintf(stderr, "usage: xbtool %s %s\n", command->name, command->usage);
    return 2;
  }
  CODE4 c4;
  d4init(&c4);
  int status = command->run(&c4, args);
  if (d4init_undo(&c4) < 0 && status == 0) status = 1;
  std::fflush(stdout);
  return status;
}

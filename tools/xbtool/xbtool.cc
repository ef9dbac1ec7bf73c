// xbtool: an operator's command-line tool on the xBase engine, printing
// engine errors as the engine reports them. A command is one row of
// kCommands:
//   create     makes a table from NAME:TYPE[:WIDTH[:DEC]] field definitions
//   append     appends one record from NAME=VALUE assignments
//   import     appends tab-separated records read from standard input
//   dump       prints every record, fields separated by tabs
//   info       describes the header, the fields and the memo file
//   set        changes fields of one record
//   delete     marks one record deleted
//   recall     clears the deletion mark of one record
//   pack-memo  rewrites the memo file without dead blocks
//   index      creates the production index from --tag options
//   tags       lists the tags of the production index
//   walk       prints a tag's entries in order (or --reverse)
//   seek       seeks a text on a tag, printing the result and record
//   reindex    cuts the table back to its record count, rebuilds every index
//   check      checks the header, record count, memo file and indexes
//   eval       evaluates an expression on a record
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

void PrintCommands(FILE *out) {
  std::fprintf(out, "usage:\n");
  for (const Command *c = kCommands; c->name; ++c)
    std::fprintf(out, "  xbtool %s %s\n", c->name, c->usage);
}

int Usage() {
  PrintCommands(stderr);
  return 2;
}

// xbtool --help: the commands, then what the exit status means.
int Help() {
  std::printf("xbtool: looks at and repairs the xBase tables of a Talvo site (DBF, FPT, CDX).\n"
              "Commands that rewrite a file (reindex, pack-memo) are best run while the site is quiet.\n\n");
  PrintCommands(stdout);
  std::printf("\nexit status:\n"
              "  0  done; \"check\" found the table sound\n"
              "  1  the engine failed, or \"check\" found faults (the engine's report is on standard output)\n"
              "  2  the command line or the input was wrong (a message is on standard error)\n");
  return 0;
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
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) return Help();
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

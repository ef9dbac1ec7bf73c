// store_child: makes one store on the fault tests' table and exits, so that
// the tests can run it with the write fault library preloaded and stop it
// at any write. The table is shared (locks taken) as in the programs.
//
//   store_child DIR append|rewrite|shrink|delete [FILE_SIZE_LIMIT]
//
// Prints "rc <result> <error code>" once the store returned, then closes
// the table (dropping a record the store could not write). A file size
// limit (bytes) is set with setrlimit first.
//
//   store_child DIR appender ID COUNT
//   store_child DIR deleter FIRST LAST
//
// A concurrent writer: appends COUNT posts named "pID.k" numbered
// ID * 1000 + k, printing "ok NAME" for each, or deletes records FIRST to
// LAST, printing "deleted N". An index error on the way (a writer killed
// half-way before) is repaired as the programs do (d4repair), which prints
// "repaired", then the store is made again.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store_fault_table.h"

namespace {

int StoreNamed(const char *name) {
  const char *names[] = {"append", "rewrite", "shrink", "delete"};
  for (int i = 0; i < 4; i++)
    if (std::strcmp(name, names[i]) == 0) return i;
  return -1;
}

// Makes a store, repairing the table when the store reports an index
// error, at most a few times.
template <typename Store>
int WithRepair(CODE4 *cb, DATA4 *data, Store store) {
  for (int tries = 0;; tries++) {
    int rc = store();
    if (rc != e4index || tries == 3) return rc;
    e4set(cb, 0);
    d4changed(data, 0);
    if (d4repair(data) != 0) return -1;
    std::printf("repaired\n");
  }
}

int Appender(CODE4 *cb, DATA4 *data, long id, long count) {
  for (long k = 1; k <= count; k++) {
    char name_text[32];
    std::snprintf(name_text, sizeof name_text, "p%ld.%ld", id, k);
    std::string name = name_text;
    int rc = WithRepair(cb, data, [&] {
      if (d4append_start(data, 0) != 0) return -1;
      d4blank(data);
      store_fault::FillPost(data, id * 1000 + k, name);
      return d4append(data);
    });
    if (rc != 0) return 1;
    std::printf("ok %s\n", name.c_str());
  }
  return 0;
}

int Deleter(CODE4 *cb, DATA4 *data, long first, long last) {
  for (long rec = first; rec <= last; rec++) {
    int rc = WithRepair(cb, data, [&] {
      if (d4go(data, rec) != 0) return -1;
      d4delete(data);
      return d4write(data, rec);
    });
    if (rc != 0) return 1;
    std::printf("deleted %ld\n", rec);
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: store_child DIR append|rewrite|shrink|delete [FILE_SIZE_LIMIT]\n"
               "       store_child DIR appender ID COUNT\n"
               "       store_child DIR deleter FIRST LAST\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return Usage();
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // every line out before a kill
  bool writer = std::strcmp(argv[2], "appender") == 0 || std::strcmp(argv[2], "deleter") == 0;
  int store = StoreNamed(argv[2]);
  if (writer ? argc != 5 : store < 0 || argc > 4) return Usage();
  if (!writer && argc == 4) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = std::strtoul(argv[3], nullptr, 10);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  }
  CODE4 cb;
  d4init(&cb);
  cb.error_off = 1;
  DATA4 *data = d4open(&cb, (std::string(argv[1]) + "/" + store_fault::kTable).c_str());
  if (data == nullptr) return 3;
  int exit_code = 0;
  if (writer) {
    long a = std::atol(argv[3]), b = std::atol(argv[4]);
    exit_code = argv[2][0] == 'a' ? Appender(&cb, data, a, b) : Deleter(&cb, data, a, b);
  } else {
    int rc = store_fault::MakeStore(data, store_fault::Store(store));
    std::printf("rc %d %d\n", rc, e4code(&cb));
    e4set(&cb, 0);
    if (rc != 0) d4changed(data, 0);  // a refused record is not written at close either
  }
  e4set(&cb, 0);
  d4close(data);
  d4init_undo(&cb);
  return exit_code;
}

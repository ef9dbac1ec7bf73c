// store_child: makes one store on the fault tests' table and exits, so that
// the tests can run it with the write fault library preloaded and stop it
// at any write. The table is shared (locks taken) as in the programs.
//
//   store_child DIR append|rewrite|shrink|delete [FILE_SIZE_LIMIT]
//
// Prints "rc <result> <error code>" once the store returned, then closes
// the table (dropping a record the store could not write). A file size limit (bytes) is set with setrlimit first.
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

}  // namespace

int main(int argc, char **argv) {
  int store = argc >= 3 ? StoreNamed(argv[2]) : -1;
  if (store < 0 || argc > 4) {
    std::fprintf(stderr, "usage: store_child DIR append|rewrite|shrink|delete [FILE_SIZE_LIMIT]\n");
    return 2;
  }
  if (argc == 4) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = std::strtoul(argv[3], nullptr, 10);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  }
  CODE4 cb;
  d4init(&cb);
  cb.error_off = 1;
  DATA4 *data = d4open(&cb, (std::string(argv[1]) + "/" + store_fault::kTable).c_str());
  if (data == nullptr) return 3;
  int rc = store_fault::MakeStore(data, store_fault::Store(store));
  std::printf("rc %d %d\n", rc, e4code(&cb));
  std::fflush(stdout);
  e4set(&cb, 0);
  if (rc != 0) d4changed(data, 0);  // a refused record is not written at close either
  d4close(data);
  d4init_undo(&cb);
  return 0;
}

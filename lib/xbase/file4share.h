// One descriptor per open file in the process (internal to the engine).
// POSIX drops every lock a process holds on a file when it closes any
// descriptor of that file, so a table opened twice in one process must not
// get a second descriptor whose close would release the first handle's
// locks. Opening a file that is already open reuses its descriptor; a
// descriptor is closed once no handle of that file is left.
#pragma once

#include <sys/types.h>

// Like open(2): a descriptor or -1 with errno set.
int file4share_open(const char *name, int flags, mode_t mode);
// Like close(2), for descriptors from file4share_open.
int file4share_close(int fd);

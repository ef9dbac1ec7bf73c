// peak_rss_run PROGRAM: runs PROGRAM with this process's environment,
// standard input and output, then writes "peak_rss_kb=N" (the program's
// peak resident size from wait4) as the last line of standard error and
// exits with the program's status. Being small itself, it keeps the
// measure free of the memory of whoever started it: a forked child's peak
// includes what it inherited before exec.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    char* args[] = {argv[1], nullptr};
    execve(argv[1], args, environ);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  fprintf(stderr, "\npeak_rss_kb=%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

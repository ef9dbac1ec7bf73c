#!/usr/bin/env python3
"""Times qecho.cgi as whole processes, the way a web server runs it.

1. A 50 MB multipart file upload (body on standard input from a file, answer
   to /dev/null): decoding throughput and the process's peak memory.
2. A small GET: mean wall time per request next to a static C "hello"
   program built with the same flags.

Usage: bench/cgi/qecho_bench.py [BUILD_DIR]   (default: build)
"""
import os
import random
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) == 2 else "build"
qecho = os.path.join(build, "bin", "qecho.cgi")
hello = os.path.join(build, "bench", "cgi_bench_hello")


class Run:
    def __init__(self, wall, usage, status):
        self.wall = wall                                  # seconds
        self.cpu = usage.ru_utime + usage.ru_stime        # seconds
        self.rss_kb = usage.ru_maxrss
        self.status = status


def run(program, env, stdin_path="/dev/null"):
    """Runs one process with its standard output going to /dev/null."""
    with open(stdin_path, "rb") as stdin, open("/dev/null", "wb") as out:
        start = time.perf_counter()
        pid = os.posix_spawn(program, [program], env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, stdin.fileno(), 0),
                                           (os.POSIX_SPAWN_DUP2, out.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        return Run(time.perf_counter() - start, usage, os.waitstatus_to_exitcode(status))


def write_upload(path, size):
    """Writes a multipart body holding `size` random bytes as a file upload."""
    data = random.Random(1).randbytes(size)
    with open(path, "wb") as f:
        f.write(b'--XyZbench\r\nContent-Disposition: form-data; name="up"; filename="C:\\data.bin"\r\n'
                b'Content-Type: application/octet-stream\r\n\r\n')
        f.write(data)
        f.write(b'\r\n--XyZbench\r\nContent-Disposition: form-data; name="cmd"\r\n\r\n8\r\n--XyZbench--\r\n')


def upload_bench(size=50 << 20, rounds=5):
    # The body is written by a separate process and lives only in a file: a
    # spawned child's peak memory counts this process's memory as well until
    # it executes the program.
    with tempfile.NamedTemporaryFile(delete=False) as f:
        path = f.name
    try:
        subprocess.run([sys.executable, __file__, "--write-upload", path, str(size)], check=True)
        length = os.path.getsize(path)
        env = {"REQUEST_METHOD": "POST", "CONTENT_TYPE": "multipart/form-data; boundary=XyZbench",
               "CONTENT_LENGTH": str(length), "QUERY_STRING": "", "REMOTE_ADDR": "127.0.0.1"}
        results = [run(qecho, env, path) for _ in range(rounds)]
    finally:
        os.unlink(path)
    assert all(r.status == 0 for r in results), [r.status for r in results]
    wall = min(r.wall for r in results)
    cpu = min(r.cpu for r in results)
    rss = max(r.rss_kb for r in results)
    print(f"{size >> 20} MB upload, best of {rounds}: wall {wall * 1000:.0f} ms = {length / wall / 1e6:.0f} MB/s, "
          f"CPU {cpu * 1000:.0f} ms = {length / cpu / 1e6:.0f} MB/s, "
          f"peak RSS {rss / 1024:.1f} MiB = {rss * 1024 / size:.2f}x the upload")


def get_bench(rounds=2000):
    env = {"REQUEST_METHOD": "GET", "QUERY_STRING": "menu=free&cmd=1&page=3", "REMOTE_ADDR": "127.0.0.1",
           "HTTP_COOKIE": "UID=kim; ULEVEL=3"}
    times = {}
    for name, program in (("hello", hello), ("qecho", qecho)):
        run(program, env)
        samples = sorted(run(program, env).wall for _ in range(rounds))
        times[name] = samples[len(samples) // 2]
    print(f"small GET, median of {rounds}: hello {times['hello'] * 1e6:.0f} us, "
          f"qecho {times['qecho'] * 1e6:.0f} us, ratio {times['qecho'] / times['hello']:.2f}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--write-upload":
        write_upload(sys.argv[2], int(sys.argv[3]))
        sys.exit(0)
    upload_bench()
    get_bench()

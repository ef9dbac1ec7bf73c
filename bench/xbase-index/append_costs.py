#!/usr/bin/env python3
"""Where the time of one shared append goes: the xBase engine (both tags and
a memo, each append with its own locks) beside SQLite 3 in write-ahead log
mode with synchronous=OFF (one transaction per insert), as whole processes
of xbase_index_bench --appends / --appends-wal.

For each engine: wall, user and system time per append (the mean of the
rounds, run alternately so that both see the same machine load), and the
system calls per append by kind (strace -c -f, one run each). A run of 0
appends is subtracted from every figure, so table creation does not count.

Usage: bench/xbase-index/append_costs.py [BUILD_DIR] [--appends N] [--rounds N]
after: ninja -C BUILD_DIR xbase_index_bench
"""
import argparse
import os
import resource
import shutil
import subprocess
import tempfile
import time

ENGINES = [("xbase", "--appends"), ("sqlite-wal", "--appends-wal")]


def run(program, mode, count, strace_out=None):
    """Runs one process; returns (wall, user, sys) seconds."""
    directory = tempfile.mkdtemp(prefix="append_costs-")
    try:
        command = [program, mode, str(count), directory]
        if strace_out:
            command = ["strace", "-c", "-f", "-o", strace_out] + command
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(command, check=True)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return wall, after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime
    finally:
        shutil.rmtree(directory)


def syscall_counts(program, mode, count):
    """System calls of one run by name (strace -c)."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".strace") as out:
        run(program, mode, count, out.name)
        counts = {}
        for line in out.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                counts[fields[-1]] = int(fields[3])
        return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--appends", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    program = os.path.join(args.build_dir, "bench", "xbase_index_bench")
    n = args.appends
    print("load average before: %.2f %.2f %.2f" % os.getloadavg())

    times = {name: [] for name, _ in ENGINES}
    for _ in range(args.rounds):
        for name, mode in ENGINES:
            full = run(program, mode, n)
            empty = run(program, mode, 0)
            times[name].append([(a - b) / n * 1e6 for a, b in zip(full, empty)])

    print("%-11s %9s %9s %9s   system calls per append" % ("engine", "wall us", "user us", "sys us"))
    means = {}
    for name, mode in ENGINES:
        rows = times[name]
        means[name] = [sum(r[i] for r in rows) / len(rows) for i in range(3)]
        full = syscall_counts(program, mode, n)
        empty = syscall_counts(program, mode, 0)
        per = {k: (v - empty.get(k, 0)) / n for k, v in full.items()}
        per = {k: v for k, v in per.items() if v >= 0.05}
        kinds = " ".join("%s %.1f" % kv for kv in sorted(per.items(), key=lambda kv: -kv[1]))
        print("%-11s %9.1f %9.1f %9.1f   %.1f: %s" % (name, *means[name], sum(per.values()), kinds))
    x, s = means["xbase"], means["sqlite-wal"]
    print("xbase / sqlite-wal: wall %.2f, user %.2f, sys %.2f, cpu %.2f"
          % (x[0] / s[0], x[1] / s[1], x[2] / s[2], (x[1] + x[2]) / (s[1] + s[2])))
    print("xbase system time alone / sqlite-wal cpu time: %.2f" % (x[2] / (s[1] + s[2])))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()

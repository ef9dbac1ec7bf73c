#!/usr/bin/env python3
"""Times talvoPatch09.cgi as a whole process over an old installation's data,
beside `cp -r` of the same files.

The data are written here, independently of the suite's engine: BOARDS
reply boards of POSTS posts each in the older table layout (no HOMEPAGE,
HTML, TYPE or LINE; a 512-byte-block memo file; one post in twenty marked
deleted) and an old member file ".user" of MEMBERS 88-byte records. Each
round copies the pristine data with `cp -r` (timed: the baseline) and runs
the patch over the copy (timed, with its peak resident memory).

Usage: bench/patch/patch_bench.py [BUILD_DIR] [BOARDS POSTS MEMBERS [ROUNDS]]
       (defaults: build 10 100000 100000 3)
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

if len(sys.argv) == 6 and sys.argv[1] == "--write-site":  # the writer process
    build, boards, posts, members = None, *(int(a) for a in sys.argv[3:6])
else:
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    boards, posts, members = (int(a) for a in sys.argv[2:5]) if len(sys.argv) > 4 else (10, 100000, 100000)
    rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 3
patch = os.path.abspath(os.path.join(build or "build", "bin", "talvoPatch09.cgi"))

OLDER_LAYOUT = [("NUM", "N", 4), ("USERID", "C", 8), ("NAME", "C", 16), ("EMAIL", "C", 40),
                ("PASS", "C", 8), ("DATE", "C", 14), ("VIEW", "N", 5), ("TITLE", "C", 60),
                ("FROM", "C", 30), ("NOTE", "M", 10)]
BLOCK = 512


def bodies():
    """Fifty post bodies of 1 to 40 lines, Korean and ASCII mixed (EUC-KR)."""
    rng = random.Random(7)
    line = "안녕하세요. 자료실에 올린 글입니다. Talvo board post line ".encode("euc-kr")
    return [b"\r\n".join(line[: rng.randint(10, len(line))] for _ in range(rng.randint(1, 40)))
            for _ in range(50)]


def write_board(directory, count):
    """bddata.dbf and bddata.fpt of the older layout with count posts."""
    os.makedirs(directory)
    texts = bodies()
    record_len = 1 + sum(width for _, _, width in OLDER_LAYOUT)
    header_len = 32 * (len(OLDER_LAYOUT) + 1) + 1
    with open(os.path.join(directory, "bddata.dbf"), "wb") as dbf, \
            open(os.path.join(directory, "bddata.fpt"), "wb") as fpt:
        today = time.localtime()
        dbf.write(struct.pack("<BBBBIHH20x", 0xF5, today.tm_year - 1900, today.tm_mon,
                              today.tm_mday, count, header_len, record_len))
        for name, kind, width in OLDER_LAYOUT:
            dbf.write(struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, 0))
        dbf.write(b"\r")
        memo = bytearray(BLOCK)
        block = 1
        rows = []
        for n in range(1, count + 1):
            text = texts[n % len(texts)]
            memo += struct.pack(">II", 1, len(text)) + text
            memo += bytes(-len(memo) % BLOCK)
            flag = b"*" if n % 20 == 0 else b" "
            rows.append(flag + b"%4d%-8s%-16s%-40s%-8s%-14s%5d%-60s%-30s%10d" % (
                n % 10000, b"user%d" % (n % 1000), "회원 %d".encode("euc-kr") % (n % 1000),
                b"user%d@example.com" % (n % 1000), b"pw", b"2001%02d%02d120000" % (n % 12 + 1, n % 28 + 1),
                n % 99999, "제목 %d 번째 글".encode("euc-kr") % n, b"host.example.com", block))
            block = len(memo) // BLOCK
        dbf.write(b"".join(rows))
        dbf.write(b"\x1a")
        memo[0:4] = struct.pack(">I", block)
        memo[6:8] = struct.pack(">H", BLOCK)
        fpt.write(memo)


def write_members(path, count):
    with open(path, "wb") as f:
        for n in range(count):
            f.write(b"m%07d\0" % n + b"abAbCdEfGhIjK".ljust(15, b"\0") +
                    ("회원%d" % n).encode("euc-kr")[:16].ljust(17, b"\0") +
                    (b"m%d@example.com" % n).ljust(43, b"\0") + struct.pack(">i", n % 10))


def write_site(root):
    data = os.path.join(root, "data")
    os.makedirs(os.path.join(data, "Menu"))
    for b in range(boards):
        with open(os.path.join(data, "Menu", "board%02d" % b), "w") as menu:
            menu.write("CGI=rebo\nTITLE=board %d\n" % b)
        write_board(os.path.join(data, "board%02d" % b), posts)
    write_members(os.path.join(data, ".user"), members)
    return data


def timed(argv, cwd=None, env=None):
    """Wall seconds, CPU seconds, peak RSS (KiB) and exit status of one
    process, run under GNU time: a child started from this process would
    count this process's memory in its peak until it executes the program."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        status = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report.name] + argv,
                                cwd=cwd, env=env, stdout=subprocess.DEVNULL).returncode
        wall = time.perf_counter() - start
        fields = report.read().split()[-3:]
    return wall, float(fields[1]) + float(fields[2]), int(fields[0]), status


def main():
    if build is None:
        write_site(sys.argv[2])
        return
    work = tempfile.mkdtemp(prefix="patch_bench-")
    try:
        pristine = os.path.join(work, "pristine")
        start = time.perf_counter()
        # Written by a separate process, so that the children timed here do
        # not inherit this process's memory.
        subprocess.run([sys.executable, __file__, "--write-site", pristine,
                        str(boards), str(posts), str(members)], check=True)
        data = os.path.join(pristine, "data")
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(data) for f in fs)
        print(f"{boards} boards x {posts} posts (older layout, 1 in 20 deleted), {members} members: "
              f"{size / 1e6:.0f} MB written in {time.perf_counter() - start:.0f} s")
        print(f"load average before: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        cp_runs, patch_runs = [], []
        for r in range(rounds):
            copy = os.path.join(work, "copy")
            shutil.rmtree(copy, ignore_errors=True)
            subprocess.run(["sync"])
            cp_runs.append(timed(["/bin/cp", "-r", data, copy]))
            cgi = os.path.join(work, "cgi")
            os.makedirs(cgi, exist_ok=True)
            with open(os.path.join(cgi, ".maindir"), "w") as f:
                f.write(copy + "\n")
            env = {"REQUEST_METHOD": "GET", "QUERY_STRING": "", "HTTP_COOKIE": "ULEVEL=9"}
            patch_runs.append(timed([patch], cwd=cgi, env=env))
            assert patch_runs[-1][3] == 1, patch_runs[-1]
            assert os.path.exists(os.path.join(copy, "usermain.cdx"))
            print(f"round {r + 1}: cp wall {cp_runs[-1][0]:.2f} s, patch wall {patch_runs[-1][0]:.2f} s "
                  f"cpu {patch_runs[-1][1]:.2f} s peak RSS {patch_runs[-1][2] / 1024:.1f} MiB")
        cp_best = min(r[0] for r in cp_runs)
        patch_best = min(r[0] for r in patch_runs)
        print(f"best of {rounds}: cp -r {cp_best:.2f} s, talvoPatch09 {patch_best:.2f} s "
              f"= {patch_best / cp_best:.1f}x cp; patch peak RSS "
              f"{max(r[2] for r in patch_runs) / 1024:.1f} MiB, cp peak RSS "
              f"{max(r[2] for r in cp_runs) / 1024:.1f} MiB")
        print(f"load average after: {os.getloadavg()[0]:.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Eight writers and two deleters on one table seen through two mounts of a
shared volume (two directories naming the same table, as two web servers
would see it): each writer imports its records through its own xbtool
process, four through each mount, while the deleters delete the seed
records one xbtool process each, alternating between the mounts.

Afterwards, read with dbfread (an independent reader of the formats): every
record is there once, each writer's in the order it appended them, each with
its own memo; exactly the seed records are deleted; the header counts them
all; and `xbtool check` finds the table and its index sound.

Usage: table_writers.py XBTOOL DIR_A DIR_B [--records N] [--seeds N]
Exit status 0 when everything holds; the faults found otherwise.
"""
import argparse
import os
import subprocess
import sys
import threading
import time

import dbfread

WRITERS = 8
DELETERS = 2


def key(writer, i):
    return f"w{writer}-{i}"


def seed_key(i):
    return f"s-{i}"


def memo_for(k, i):
    """From empty up to about 1.5 KB, so that memos take one block or many."""
    return "".join(k + ";" for _ in range(i % 97))


def xbtool(xbtool_path, cwd, args, stdin=None):
    return subprocess.run([xbtool_path] + args, cwd=cwd, input=stdin, capture_output=True,
                          text=True, timeout=1200)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("xbtool")
    parser.add_argument("dir_a")
    parser.add_argument("dir_b")
    parser.add_argument("--records", type=int, default=1000)
    parser.add_argument("--seeds", type=int, default=100)
    args = parser.parse_args()
    args.xbtool = os.path.abspath(args.xbtool)
    dirs = [args.dir_a, args.dir_b]
    faults = []

    def must(run, what):
        if run.returncode != 0:
            sys.exit(f"{what} failed ({run.returncode}): {run.stdout}{run.stderr}")

    must(xbtool(args.xbtool, dirs[0], ["create", "t.dbf", "KEY:C:12", "SEQ:N:6", "NOTE:M"]), "create")
    must(xbtool(args.xbtool, dirs[0], ["index", "t.dbf", "--tag", "KEY", "--key", "KEY",
                                       "--filter", ".NOT. DELETED()", "--tag", "SEQ", "--key", "SEQ"]),
         "index")
    seeds = "".join(f"{seed_key(i)}\t{i}\t{memo_for(seed_key(i), i)}\n" for i in range(args.seeds))
    must(xbtool(args.xbtool, dirs[0], ["import", "t.dbf"], seeds), "seed import")

    results = {}
    started = time.monotonic()

    def writer(w):
        text = "".join(f"{key(w, i)}\t{i}\t{memo_for(key(w, i), i)}\n" for i in range(args.records))
        results[f"writer {w}"] = xbtool(args.xbtool, dirs[w % 2], ["import", "t.dbf"], text)

    def deleter(d):
        for n, recno in enumerate(range(1 + d, args.seeds + 1, DELETERS)):
            run = xbtool(args.xbtool, dirs[n % 2], ["delete", "t.dbf", str(recno)])
            if run.returncode != 0:
                results[f"deleter {d}"] = run
                return
        results[f"deleter {d}"] = subprocess.CompletedProcess([], 0, "", "")

    threads = [threading.Thread(target=writer, args=(w,)) for w in range(WRITERS)]
    threads += [threading.Thread(target=deleter, args=(d,)) for d in range(DELETERS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - started
    for who, run in sorted(results.items()):
        if run.returncode != 0:
            faults.append(f"{who} failed ({run.returncode}): {(run.stdout + run.stderr)[:500]}")

    total = args.seeds + WRITERS * args.records
    table = dbfread.DBF(os.path.join(dirs[1], "t.dbf"), load=True, encoding="latin-1",
                        char_decode_errors="strict")
    rows = [(False, r) for r in table.records] + [(True, r) for r in table.deleted]
    if table.header.numrecords != total:
        faults.append(f"header counts {table.header.numrecords} records, expected {total}")
    if len(rows) != total:
        faults.append(f"{len(rows)} records read, expected {total}")
    seen = set()
    next_seq = {}
    for deleted, r in rows:
        k = r["KEY"].strip()
        if k in seen:
            faults.append(f"{k} stored twice")
        seen.add(k)
        seq = int(r["SEQ"])
        if k not in (key(k[1:k.find("-")], seq), seed_key(seq)):
            faults.append(f"{k} holds the sequence number {seq}")
        if (r["NOTE"] or "") != memo_for(k, seq):
            faults.append(f"{k}: memo of {len(r['NOTE'] or '')} bytes is not its own")
        if deleted != k.startswith("s"):
            faults.append(f"{k}: deleted is {deleted}")
    # Records of one writer follow each other in its order (deleted ones
    # are listed apart by dbfread, and only seeds are deleted).
    for deleted, r in rows:
        k = r["KEY"].strip()
        if not deleted and not k.startswith("s"):
            writer = k[:k.index("-")]
            if int(r["SEQ"]) != next_seq.get(writer, 0):
                faults.append(f"{k} out of its writer's order")
            next_seq[writer] = int(r["SEQ"]) + 1
    check = xbtool(args.xbtool, dirs[0], ["check", "t.dbf"])
    if check.returncode != 0:
        faults.append(f"xbtool check: {check.stdout}{check.stderr}")

    print(f"table: {total} records ({WRITERS} writers x {args.records}, {args.seeds} seeds deleted "
          f"by {DELETERS} deleters) in {elapsed:.1f} s")
    for fault in faults[:30]:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

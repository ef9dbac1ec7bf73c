#!/usr/bin/env python3
"""Compares two builds of the file-archive board program on the list pages
of one board of 100,000 posts (made by board_bench_make, as board_bench.py
makes it): the newest page (cmd 0), a page in the middle (cmd 1, move 25)
and a move between posts on the read page (cmd 2, move 34). The two
programs run alternately, so that both see the same machine load; the
median and mean wall time and the median CPU time of each are printed.

Usage: bench/board/list_compare.py VADI_A VADI_B [BUILD_DIR] [--posts N] [--rounds N]
after: ninja -C BUILD_DIR board_bench_make (BUILD_DIR defaults to build)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from board_bench import cgi_env, run

PAGES = {
    "newest list page (cmd 0)": "menu=pds&cmd=0",
    "list page 4000 (cmd 1)": "menu=pds&cmd=1&move=25&code=4000",
    "read, next post (cmd 2)": "menu=pds&cmd=2&code=50000&move=34&depth=0",
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs=2)
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--posts", type=int, default=100000)
    parser.add_argument("--rounds", type=int, default=200)
    args = parser.parse_args()
    programs = [os.path.abspath(p) for p in args.programs]
    make = os.path.abspath(os.path.join(args.build, "bench", "board_bench_make"))
    site = tempfile.mkdtemp(prefix="list_compare-")
    try:
        www, data = os.path.join(site, "www"), os.path.join(site, "data")
        os.makedirs(os.path.join(data, "Menu"))
        os.makedirs(os.path.join(www, "Temp"))
        with open(os.path.join(www, ".maindir"), "w") as f:
            f.write(data + "\n")
        with open(os.path.join(data, "Menu", "pds"), "w") as f:
            f.write(f"CGI=vadi\nTITLE=Bench\nDIRECTORY={data}\n")
        os.chdir(www)
        subprocess.run([make, data, str(args.posts)], check=True)
        print("load before:", os.getloadavg())
        print(f"{'page':26} {'program':>8} {'median ms':>10} {'mean ms':>8} {'CPU ms':>7}")
        for name, query in PAGES.items():
            runs = {p: [] for p in programs}
            for _ in range(args.rounds):
                for p in programs:
                    r = run([p], cgi_env(query))
                    assert r.status == 0 and b"</html>" in r.out.lower(), (p, r.status, r.out[-300:])
                    runs[p].append(r)
            for label, p in zip("AB", programs):
                walls = [r.wall * 1000 for r in runs[p]]
                cpu = statistics.median(r.cpu * 1000 for r in runs[p])
                print(f"{name:26} {label:>8} {statistics.median(walls):10.3f} "
                      f"{statistics.mean(walls):8.3f} {cpu:7.2f}")
        print("load after:", os.getloadavg())
    finally:
        os.chdir("/")
        shutil.rmtree(site)


if __name__ == "__main__":
    sys.exit(main())

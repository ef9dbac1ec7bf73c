#!/usr/bin/env python3
"""Times the file-archive board's pages as whole processes, the way a web
server runs them, on a board of 100,000 posts (bodies of about 1 KB, every
tenth post with an attached file, every hundredth title holding "needle"):

1. the newest list page (cmd 0), a read page (cmd 2, which writes the raised
   counter) and a title search matching 1% (cmd 12), each beside the static
   C hello program of bench/cgi and the static SQLite 3 peer program doing
   the same query in a new process, run alternately so that all see the same
   machine load; mean and median wall time and peak memory of each;
2. storing a new post with a 100 KB attachment (cmd 8);
3. through lighttpd on 127.0.0.1, 8 concurrent clients for 30 seconds mixing
   list (50%), read (40%) and post (10%) requests: requests per second, the
   99th percentile, and a check that every post answered as stored is in
   the board afterwards;
4. on a reply board of as many posts with 1 KB HTML bodies, the reply
   board's newest list page (rebo, cmd 0) and the gallery page of 12 whole
   bodies through the HTML sanitizer (galo, cmd 0), beside the C hello
   program, with their peak memory.

--boards file runs 1 to 3 only, --boards reply 4 only. --data-dir DIR puts
the main directory (the boards' tables, memos, indexes and files) in a new
directory below DIR, on a shared volume for example, while the programs'
directory stays in the local temporary directory.

Usage: bench/board/board_bench.py [BUILD_DIR] [--posts N] [--rounds N] [--load-seconds S]
                                  [--boards all|file|reply] [--data-dir DIR]
after: ninja -C BUILD_DIR vadi cgi_bench_hello board_bench_make board_sqlite_peer
The machine's load average is printed before and after: wall times on a
shared machine rise with it, CPU times much less.
"""
import argparse
import http.client
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BOUNDARY = "----boardBench9f"


class Run:
    def __init__(self, wall, cpu, status, out):
        self.wall = wall
        self.cpu = cpu  # user and system time: what the machine's load does not inflate
        self.status = status
        self.out = out


def run(argv, env, stdin_path="/dev/null"):
    """Runs one process in this process's directory (the site's document
    root, as a web server would); its output is read back from a file.
    posix_spawn starts the child without copying this interpreter."""
    with open(stdin_path, "rb") as stdin, tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, stdin.fileno(), 0),
                                           (os.POSIX_SPAWN_DUP2, out.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        out.seek(0)
        return Run(wall, usage.ru_utime + usage.ru_stime, os.waitstatus_to_exitcode(status), out.read())


def peak_kb(argv, env, stdin_path="/dev/null"):
    """The program's peak resident memory. A child of this interpreter would
    count the interpreter's own memory (it is the child's until the program
    is executed), so GNU time, a small process, starts it instead."""
    with open(stdin_path, "rb") as stdin, tempfile.TemporaryFile() as err:
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, env=env, stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=err)
        err.seek(0)
        return int(err.read().split()[-1]), result.returncode


def cgi_env(query, method="GET", extra=None):
    env = {"REQUEST_METHOD": method, "QUERY_STRING": query, "REMOTE_ADDR": "127.0.0.1",
           "REMOTE_HOST": "bench.example.net", "SERVER_NAME": "127.0.0.1",
           "SCRIPT_NAME": "/vadi.cgi"}
    env.update(extra or {})
    return env


def multipart(fields, files):
    body = b""
    for name, value in fields:
        body += (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n").encode()
        body += value.encode() + b"\r\n"
    for name, filename, data in files:
        body += (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"{name}\"; "
                 f"filename=\"{filename}\"\r\nContent-Type: application/octet-stream\r\n\r\n").encode()
        body += data + b"\r\n"
    return body + f"--{BOUNDARY}--\r\n".encode()


def post_body(n, attachment):
    return multipart([("menu", "pds"), ("cmd", "8"), ("uname", "Bench"), ("pass", "pw"),
                      ("title", f"Bench post {n}"), ("doc", "Body of a bench post.\n" * 40)],
                     [("upfile", f"bench{n}.bin", attachment)])


def summary(runs):
    walls = [r.wall * 1000 for r in runs]
    return statistics.mean(walls), statistics.median(walls), statistics.mean(r.cpu * 1000 for r in runs)


def page_bench(bin_dir, bench_dir, data, posts, rounds):
    vadi = os.path.join(bin_dir, "vadi.cgi")
    hello = os.path.join(bench_dir, "cgi_bench_hello")
    peer = os.path.join(bench_dir, "board_sqlite_peer")
    sqlite_db = os.path.join(data, "board.sqlite")
    rng = random.Random(7)
    pages = {
        "list (cmd 0)": (lambda rec: ["menu=pds&cmd=0"], lambda rec: [peer, sqlite_db, "list"], rounds),
        "read (cmd 2)": (lambda rec: [f"menu=pds&cmd=2&code={rec}&depth=0"],
                         lambda rec: [peer, sqlite_db, "read", str(rec)], rounds),
        "title search 1% (cmd 12)": (lambda rec: ["menu=pds&cmd=12&stag=0&skey=needle"],
                                     lambda rec: [peer, sqlite_db, "search", "needle"], max(rounds // 4, 10)),
    }
    print(f"{'page':28} {'program':8} {'mean ms':>8} {'median':>8} {'x hello':>8} {'CPU ms':>7} {'peak RSS':>9}")
    for name, (vadi_query, peer_argv, n) in pages.items():
        results = {"hello": [], "vadi": [], "sqlite": []}
        for _ in range(n):
            rec = rng.randrange(1, posts + 1)
            results["hello"].append(run([hello], cgi_env("menu=pds")))
            r = run([vadi], cgi_env(vadi_query(rec)[0]))
            assert r.status == 0 and b"</html>" in r.out.lower(), (name, r.status, r.out[-300:])
            results["vadi"].append(r)
            r = run(peer_argv(rec), {})
            assert r.status == 0, (name, r.status)
            results["sqlite"].append(r)
        rec = rng.randrange(1, posts + 1)
        peaks = {"hello": peak_kb([hello], cgi_env("menu=pds")),
                 "vadi": peak_kb([vadi], cgi_env(vadi_query(rec)[0])),
                 "sqlite": peak_kb(peer_argv(rec), {})}
        hello_mean = summary(results["hello"])[0]
        for program in ("hello", "vadi", "sqlite"):
            mean, median, cpu = summary(results[program])
            print(f"{name:28} {program:8} {mean:8.2f} {median:8.2f} {mean / hello_mean:8.2f} "
                  f"{cpu:7.2f} {peaks[program][0] / 1024:7.1f} MB")
        vadi_mean = summary(results["vadi"])[0]
        sqlite_mean = summary(results["sqlite"])[0]
        print(f"{'':28} sqlite / vadi = {sqlite_mean / vadi_mean:.2f}")


def store_bench(bin_dir, site, rounds):
    vadi = os.path.join(bin_dir, "vadi.cgi")
    www = os.path.join(site, "www")
    attachment = random.Random(3).randbytes(100 * 1024)
    runs = []
    rss = 0
    for n in range(rounds + 1):
        body = post_body(n, attachment)
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(body)
            path = f.name
        try:
            env = cgi_env("", "POST", {"CONTENT_TYPE": f"multipart/form-data; boundary={BOUNDARY}",
                                        "CONTENT_LENGTH": str(len(body))})
            if n == rounds:
                rss, status = peak_kb([vadi], env, path)
                assert status == 0
            else:
                r = run([vadi], env, path)
                assert r.status == 0 and b"cmd=1&move=21" in r.out, r.out[:300]
                runs.append(r)
        finally:
            os.unlink(path)
    mean, median, cpu = summary(runs)
    print(f"{'new post, 100 KB file (cmd 8)':28} {'vadi':8} {mean:8.2f} {median:8.2f} {'':8} "
          f"{cpu:7.2f} {rss / 1024:7.1f} MB")


def reply_bench(bin_dir, bench_dir, data, posts, rounds):
    """The reply board's list and the gallery page on one reply board, each
    run alternately with the C hello program."""
    subprocess.run([os.path.join(bench_dir, "board_bench_make"), os.path.join(data, "free"),
                    str(posts), "reply"], check=True)
    with open(os.path.join(data, "Menu", "free"), "w") as f:
        f.write(f"CGI=rebo\nTITLE=Free\nDIRECTORY={data}/free\n")
    with open(os.path.join(data, "Menu", "photo"), "w") as f:
        f.write(f"CGI=rebo\nTITLE=Photo\nDIRECTORY={data}/free\n")
    hello = os.path.join(bench_dir, "cgi_bench_hello")
    pages = {
        "rebo list (cmd 0)": ([os.path.join(bin_dir, "rebo.cgi")], "menu=free&cmd=0", b"</TABLE>"),
        "galo page of 12 (cmd 0)": ([os.path.join(bin_dir, "galo.cgi")], "menu=photo&cmd=0",
                                    b"d_delete.gif"),
    }
    for name, (argv, query, mark) in pages.items():
        results = {"hello": [], "board": []}
        for _ in range(rounds):
            results["hello"].append(run([hello], cgi_env(query)))
            r = run(argv, cgi_env(query))
            assert r.status == 0 and b"</html>" in r.out and mark in r.out, (name, r.out[-300:])
            results["board"].append(r)
        if "galo" in name:
            entries = r.out.count(b"d_delete.gif")
            assert entries == 12 and b"onerror" not in r.out and b"<script" not in r.out, entries
        peaks = {"hello": peak_kb([hello], cgi_env(query)), "board": peak_kb(argv, cgi_env(query))}
        hello_mean = summary(results["hello"])[0]
        for program in ("hello", "board"):
            mean, median, cpu = summary(results[program])
            label = program if program == "hello" else os.path.basename(argv[0])[:-4]
            print(f"{name:28} {label:8} {mean:8.2f} {median:8.2f} {mean / hello_mean:8.2f} "
                  f"{cpu:7.2f} {peaks[program][0] / 1024:7.1f} MB")


def board_count(port):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.request("GET", "/vadi.cgi?menu=pds&cmd=0")
    page = conn.getresponse().read().decode("euc-kr", "replace")
    conn.close()
    start = page.index("<TR bgcolor=>\n<TD align=center>") + len("<TR bgcolor=>\n<TD align=center>")
    return int(page[start:page.index("<", start)])


def load_bench(site, posts, seconds, clients=8):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    run_dir = os.path.join(site, "run")
    os.makedirs(run_dir, exist_ok=True)
    conf = os.path.join(site, "lighttpd.conf")
    with open(conf, "w") as f:
        f.write(f"""server.modules = ( "mod_cgi" )
server.bind = "127.0.0.1"
server.port = {port}
server.document-root = "{site}/www"
server.errorlog = "{run_dir}/error.log"
server.upload-dirs = ( "{run_dir}" )
server.follow-symlink = "enable"
server.max-connections = 64
index-file.names = ( "index.html" )
cgi.assign = ( ".cgi" => "" )
""")
    server = subprocess.Popen(["/usr/sbin/lighttpd", "-D", "-f", conf])
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        before = board_count(port)
        attachment = random.Random(5).randbytes(4096)
        latencies, errors, stored = [], [], []
        lock = threading.Lock()
        deadline = time.perf_counter() + seconds

        def client(k):
            rng = random.Random(k)
            n = 0
            while time.perf_counter() < deadline:
                kind = rng.random()
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
                start = time.perf_counter()
                try:
                    if kind < 0.5:
                        conn.request("GET", "/vadi.cgi?menu=pds&cmd=0")
                    elif kind < 0.9:
                        conn.request("GET", f"/vadi.cgi?menu=pds&cmd=2&code={rng.randrange(1, posts + 1)}")
                    else:
                        n += 1
                        conn.request("POST", "/vadi.cgi", post_body(f"{k}-{n}", attachment),
                                     {"Content-Type": f"multipart/form-data; boundary={BOUNDARY}"})
                    response = conn.getresponse()
                    body = response.read()
                    ok = response.status == 200 and b"</html>" in body.lower()
                    if kind >= 0.9:
                        ok = ok and b"cmd=1&move=21" in body
                except OSError as e:
                    ok, body = False, str(e).encode()
                elapsed = time.perf_counter() - start
                conn.close()
                with lock:
                    latencies.append(elapsed)
                    if not ok:
                        errors.append(body[:200])
                    elif kind >= 0.9:
                        stored.append(1)

        threads = [threading.Thread(target=client, args=(k,)) for k in range(clients)]
        started = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        elapsed = time.perf_counter() - started
        after = board_count(port)
    finally:
        server.terminate()
        server.wait()
    latencies.sort()
    p99 = latencies[int(len(latencies) * 0.99) - 1] * 1000
    print(f"lighttpd, {clients} clients, {elapsed:.0f} s: {len(latencies)} requests = "
          f"{len(latencies) / elapsed:.0f} req/s, median {statistics.median(latencies) * 1000:.1f} ms, "
          f"p99 {p99:.1f} ms, errors {len(errors)}")
    print(f"  posts answered as stored: {len(stored)}; board grew by {after - before} "
          f"({before} -> {after}): {'nothing lost' if after - before == len(stored) else 'MISMATCH'}")
    for e in errors[:3]:
        print("  error:", e)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--posts", type=int, default=100000)
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--load-seconds", type=int, default=30)
    parser.add_argument("--boards", choices=("all", "file", "reply"), default="all")
    parser.add_argument("--data-dir")
    args = parser.parse_args()
    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    bench_dir = os.path.abspath(os.path.join(args.build, "bench"))
    site = tempfile.mkdtemp(prefix="board_bench-")
    data = tempfile.mkdtemp(prefix="board_bench-", dir=args.data_dir) if args.data_dir else None
    try:
        www = os.path.join(site, "www")
        if data is None:
            data = os.path.join(site, "data")
        os.makedirs(os.path.join(data, "Menu"))
        os.makedirs(os.path.join(www, "Temp"))
        with open(os.path.join(www, ".maindir"), "w") as f:
            f.write(data + "\n")
        os.chdir(www)
        if args.boards in ("all", "file"):
            subprocess.run([os.path.join(bench_dir, "board_bench_make"), data, str(args.posts)],
                           check=True)
            with open(os.path.join(data, "Menu", "pds"), "w") as f:
                f.write(f"CGI=vadi\nTITLE=Bench\nDIRECTORY={data}\n")
            os.symlink(os.path.join(bin_dir, "vadi.cgi"), os.path.join(www, "vadi.cgi"))
            print("load before:", os.getloadavg())
            page_bench(bin_dir, bench_dir, data, args.posts, args.rounds)
            store_bench(bin_dir, site, 20)
            print("load after pages:", os.getloadavg())
            if args.load_seconds > 0:
                load_bench(site, args.posts, args.load_seconds)
                print("load after lighttpd run:", os.getloadavg())
        if args.boards in ("all", "reply"):
            print(f"reply board of {args.posts} posts; load before:", os.getloadavg())
            print(f"{'page':28} {'program':8} {'mean ms':>8} {'median':>8} {'x hello':>8} "
                  f"{'CPU ms':>7} {'peak RSS':>9}")
            reply_bench(bin_dir, bench_dir, data, args.posts, args.rounds)
            print("load after:", os.getloadavg())
    finally:
        os.chdir("/")
        shutil.rmtree(site)
        if args.data_dir:
            shutil.rmtree(data)


if __name__ == "__main__":
    sys.exit(main())

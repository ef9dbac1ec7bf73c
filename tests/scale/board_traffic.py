#!/usr/bin/python3
"""Posts, replies and deletes sent to two web servers of one site at once,
then checked in the stored files.

On the file-archive board "pds": seed posts are stored first; then, at the
same time, four posters (two per server) store new posts with attached
files, two repliers (one per server) answer the reply board "free"'s seed
posts, two deleters (one per server) delete the file-archive seeds, and
two readers (one per server) fetch list and read pages. Bounded by count and
by --seconds.

Afterwards, read with dbfread from the volume: every post that got its
redirect is stored once, undeleted, with its own body in the memo file and
its own attached file in File/; every reply likewise; exactly the seeds
whose delete was answered are deleted; no request got an error status or
an error page; `xbtool check` finds both tables and their indexes sound.

Usage: board_traffic.py XBTOOL DATA_DIR URL_A URL_B [--seconds S] [--posts N]
"""
import argparse
import http.client
import os
import random
import subprocess
import sys
import threading
import time
import urllib.parse

import dbfread

BOUNDARY = "----scaleBoundary7e"
SEEDS = 12


def multipart(fields, files=()):
    body = b""
    for name, value in fields:
        body += (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"{name}\"\r\n\r\n"
                 f"{value}\r\n").encode()
    for name, filename, data in files:
        body += (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"{name}\"; "
                 f"filename=\"{filename}\"\r\nContent-Type: application/octet-stream\r\n\r\n").encode()
        body += data + b"\r\n"
    return body + f"--{BOUNDARY}--\r\n".encode()


class Client:
    """Requests to one server; remembers every failure."""

    def __init__(self, url, failures, lock):
        parts = urllib.parse.urlsplit(url)
        self.host, self.port = parts.hostname, parts.port
        self.failures = failures
        self.lock = lock
        self.requests = 0

    def request(self, method, path, body=None):
        conn = http.client.HTTPConnection(self.host, self.port, timeout=120)
        headers = {"Content-Type": f"multipart/form-data; boundary={BOUNDARY}"} if body else {}
        try:
            conn.request(method, path, body, headers)
            response = conn.getresponse()
            page = response.read()
            status = response.status
        except OSError as error:
            status, page = 0, str(error).encode()
        finally:
            conn.close()
        with self.lock:
            self.requests += 1
            if status != 200 or b"alert(" in page or b"</html>" not in page.lower():
                self.failures.append(f"{method} :{self.port}{path}: {status} {page[-300:]!r}")
        return status == 200 and b"cmd=1&move=21" in page

    def store(self, program, fields, files=()):
        return self.request("POST", f"/{program}.cgi", multipart(fields, files))


def post_fields(menu, title, body):
    return [("menu", menu), ("cmd", "8"), ("code", "0"), ("num", "0"), ("uname", "Scale"),
            ("pass", "pw"), ("email", "scale@example.com"), ("title", title), ("doc", body)]


def body_of(title):
    return f"Body of {title}. " * 8


def attachment_of(title):
    return random.Random(title).randbytes(2048 + len(title) * 37)


def read_table(path):
    table = dbfread.DBF(path, load=True, encoding="latin-1")
    return [(False, r) for r in table.records] + [(True, r) for r in table.deleted], table


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("xbtool")
    parser.add_argument("data")
    parser.add_argument("url_a")
    parser.add_argument("url_b")
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--posts", type=int, default=15, help="posts per poster")
    args = parser.parse_args()
    failures, lock = [], threading.Lock()
    clients = [Client(args.url_a, failures, lock), Client(args.url_b, failures, lock)]
    faults = []

    # Seeds, one after the other: record numbers 1 to SEEDS on both boards.
    for i in range(SEEDS):
        title = f"seed {i + 1}"
        clients[i % 2].store("vadi", post_fields("pds", title, body_of(title)),
                             [("upfile", f"seed{i + 1}.bin", attachment_of(title))])
        clients[i % 2].store("rebo", post_fields("free", title, body_of(title)))
    if failures:
        sys.exit("seeding failed: " + "; ".join(failures[:3]))

    deadline = time.monotonic() + args.seconds
    stored_posts, stored_replies, deleted_seeds = [], [], []

    def poster(k):
        client = clients[k % 2]
        for n in range(args.posts):
            if time.monotonic() > deadline:
                return
            title = f"post {k}-{n}"
            if client.store("vadi", post_fields("pds", title, body_of(title)),
                            [("upfile", f"p{k}n{n}.bin", attachment_of(title))]):
                with lock:
                    stored_posts.append(title)

    def replier(k):
        client = clients[k % 2]
        for n in range(args.posts):
            if time.monotonic() > deadline:
                return
            parent = (k + 2 * n) % SEEDS + 1
            title = f"reply {k}-{n}"
            fields = post_fields("free", title, body_of(title))
            fields[1:4] = [("cmd", "6"), ("code", str(parent)), ("num", str(parent))]
            if client.store("rebo", fields):
                with lock:
                    stored_replies.append((title, parent))

    def deleter(k):
        client = clients[k % 2]
        for recno in range(1 + k, SEEDS + 1, 2):
            if time.monotonic() > deadline:
                return
            if client.request("GET", f"/vadi.cgi?menu=pds&cmd=9&code={recno}&pass=pw"):
                with lock:
                    deleted_seeds.append(recno)

    def reader(k):
        client = clients[k % 2]
        rng = random.Random(k)
        for _ in range(args.posts):
            if time.monotonic() > deadline:
                return
            client.request("GET", "/vadi.cgi?menu=pds&cmd=0")
            client.request("GET", f"/rebo.cgi?menu=free&cmd=2&code={rng.randrange(1, SEEDS + 1)}")

    threads = [threading.Thread(target=poster, args=(k,)) for k in range(4)]
    threads += [threading.Thread(target=replier, args=(k,)) for k in range(2)]
    threads += [threading.Thread(target=deleter, args=(k,)) for k in range(2)]
    threads += [threading.Thread(target=reader, args=(k,)) for k in range(2)]
    started = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - started
    faults += failures

    # The file-archive board: posts, seeds, deletes, bodies and files.
    rows, _ = read_table(os.path.join(args.data, "pds", "vadidata.dbf"))
    by_title = {}
    for deleted, r in rows:
        by_title.setdefault(r["TITLE"].strip(), []).append((deleted, r))
    expected = [f"seed {i + 1}" for i in range(SEEDS)] + stored_posts
    for title in expected:
        found = by_title.get(title, [])
        if len(found) != 1:
            faults.append(f"pds: {title} stored {len(found)} times")
            continue
        deleted, r = found[0]
        seed_no = int(title.split()[1]) if title.startswith("seed") else 0
        if deleted != (seed_no in deleted_seeds):
            faults.append(f"pds: {title} deleted is {deleted}")
        if (r["NOTE"] or "").strip() != body_of(title).strip():
            faults.append(f"pds: {title}: the memo is not its body")
        stored = os.path.join(args.data, "pds", "File", r["FILENAME"].strip())
        try:
            with open(stored, "rb") as f:
                if f.read() != attachment_of(title):
                    faults.append(f"pds: {title}: {stored} holds another file's bytes")
        except OSError as error:
            faults.append(f"pds: {title}: {error}")
    if len(rows) != len(expected):
        faults.append(f"pds: {len(rows)} records, {len(expected)} expected")

    # The reply board: seeds and replies, each reply after its thread.
    rows, _ = read_table(os.path.join(args.data, "free", "bddata.dbf"))
    titles = {}
    for deleted, r in rows:
        titles.setdefault(r["TITLE"].strip(), []).append(r)
    # A reply's stored title starts with "Re: ".
    for title, parent in [(f"seed {i + 1}", 0) for i in range(SEEDS)] + stored_replies:
        found = titles.get(("Re: " if parent else "") + title, [])
        if len(found) != 1:
            faults.append(f"free: {title} stored {len(found)} times")
            continue
        if (found[0]["NOTE"] or "").strip() != body_of(title).strip():
            faults.append(f"free: {title}: the memo is not its body")
        if parent and found[0]["NUM"] != parent:
            faults.append(f"free: {title} is in thread {found[0]['NUM']}, not {parent}")
    if len(rows) != SEEDS + len(stored_replies):
        faults.append(f"free: {len(rows)} records, {SEEDS + len(stored_replies)} expected")

    for table in ("pds/vadidata.dbf", "free/bddata.dbf"):
        check = subprocess.run([args.xbtool, "check", os.path.basename(table)],
                               cwd=os.path.join(args.data, os.path.dirname(table)),
                               capture_output=True, text=True, timeout=300)
        if check.returncode != 0:
            faults.append(f"xbtool check {table}: {check.stdout}{check.stderr}")

    requests = sum(c.requests for c in clients)
    print(f"boards: {requests} requests in {elapsed:.1f} s ({clients[0].requests} to a, "
          f"{clients[1].requests} to b): {len(stored_posts)} posts with files, "
          f"{len(stored_replies)} replies, {len(deleted_seeds)} deletes")
    if len(stored_posts) < 4 or len(stored_replies) < 2 or len(deleted_seeds) < SEEDS:
        faults.append("too little was done within the time to show anything")
    for fault in faults[:30]:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

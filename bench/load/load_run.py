#!/usr/bin/python3
"""The load run: a busy site through lighttpd on loopback, then a check that
nothing was lost or left behind.

It lays out a site with web/layout-site.sh (a fresh one in a temporary
directory, or --site DIR), starts lighttpd on a free loopback port and
seeds the file-archive board "pds" and the reply board "free" with a few
posts. As a yardstick, the same number of clients first request the static
C hello of bench/cgi through that server for --peer-seconds (10). Then
--clients (16) visitors run for --seconds (60), each on a keep-alive
connection of its own, one request at a time, choosing at random among

  list      the newest list page of either board (cmd 0)
  read      a post of either board (cmd 2; raises its read counter)
  search    a title search of either board (cmd 12)
  download  a seeded post's attached file (vadi cmd 13), bytes compared
  post      a new post with a small attached file (vadi cmd 8)
  reply     a reply to a seeded thread of the reply board (rebo cmd 6)
  chat      one step of a chat stay: the room list and a join (chat.cgi),
            the stay's message frame (vistel.cgi, kept open), the join
            notice (murmo cmd 1, which waits a second by design), messages
            (murmo cmd 0) and, after 30 to 120 of them, leaving (murmo
            cmd 2), always with the participant's cookie

until the time or --max-requests runs out. In each server's chat room an
observer stays for the whole run and must see every message answered.

Afterwards it stops lighttpd and checks: no request got a 5xx or an answer
other than the expected one; every table passes `xbtool check`; every post
and reply that got its redirect is in its table once, with its own memo
and (posts) its own attached file; every chat message reached its sender's
view and the observer; no CGI process of the run (chat views included), no
named pipe, search index or upload buffer is left; lighttpd has stopped.
It prints requests per second, the 50th and 99th percentile latency per
kind of request, each check and, as figures only, how far the read and
download counters rose against the pages and downloads answered. It exits
1 when a check fails, keeping a temporary site for a look.

With --base-url (once per server, the clients spread over them) it uses
servers that already serve the site given by --site DIR (laid out by
layout-site.sh: DIR/www, the main directory named by DIR/www/.maindir) and
neither lays out nor starts nor stops a server.

Usage: bench/load/load_run.py [--build DIR] [--clients N] [--seconds S]
                              [--max-requests N] [--peer-seconds S]
                              [--site DIR] [--keep] [--base-url URL]...
after: ninja -C build vadi.cgi rebo.cgi galo.cgi chat.cgi murmo.cgi vistel.cgi
       selfo.cgi portin.cgi talvoPatch09.cgi xbtool member-cookie www/.made
       cgi_bench_hello
Run it with nice on a shared machine; the figures are whole CGI processes.
"""
import argparse
import collections
import http.client
import os
import random
import re
import resource
import secrets
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import dbfread

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FILE_BOARD, REPLY_BOARD, CHAT_MENU = "pds", "free", "chat"
FILE_TABLE, REPLY_TABLE = "vadidata.dbf", "bddata.dbf"
BOARD_TABLES = ((FILE_BOARD, FILE_TABLE), (REPLY_BOARD, REPLY_TABLE))
MAX_THREAD_NUMBER = 9999  # NUM is four digits wide
SEED_POSTS = 8  # per board, before the clients start
MIX = [("list", 22), ("read", 24), ("search", 8), ("download", 10), ("post", 8), ("reply", 8),
       ("chat", 20)]
KINDS = ["list", "read", "search", "download", "post", "reply", "chat rooms", "chat join",
         "chat notice", "chat say", "chat leave", "chat delivery"]
WORDS = ["apple", "river", "stone", "cloud", "maple", "tiger"]
BOUNDARY = "----talvoLoadRun7c"
REDIRECT_TO_LIST = b"cmd=1&move=21"
ERROR_PAGE = b"<title>Error</title>"
REQUEST_TIMEOUT = 30  # seconds a single request may take
STAY_WAIT = 15  # seconds a view may take to show a message or to end
VIEW_END_GRACE = 15  # seconds chat views may take to end after the run


# ---------------------------------------------------------------- requests

class Answer:
    def __init__(self, status, headers, body, seconds):
        self.status = status
        self.headers = headers
        self.body = body
        self.seconds = seconds

    def header(self, name):
        return self.headers.get(name.lower(), "")


# The server closed a kept-alive connection before reading the request.
CLOSED_WHILE_IDLE = (http.client.RemoteDisconnected, BrokenPipeError, ConnectionResetError)


class Connection:
    """A visitor's keep-alive connection to one server, as a browser keeps
    one. A request that finds the connection closed by the server while it
    was idle (its idle timeout or request limit) is sent once more on a new
    connection, as browsers do; any other failure, a timeout included, is an
    answer with status 0."""

    def __init__(self, base):
        url = urllib.parse.urlsplit(base)
        self.base = base
        self.host, self.port = url.hostname, url.port or 80
        self.prefix = url.path.rstrip("/") + "/"
        self.conn = None

    def send(self, method, path, body=None, headers=None):
        start = time.perf_counter()
        for attempt in (1, 2):
            reused = self.conn is not None
            if not reused:
                self.conn = http.client.HTTPConnection(self.host, self.port,
                                                       timeout=REQUEST_TIMEOUT)
            try:
                self.conn.request(method, self.prefix + path, body, headers or {})
                response = self.conn.getresponse()
                data = response.read()
                if response.will_close:
                    self.close()
                return Answer(response.status, {k.lower(): v for k, v in response.getheaders()},
                              data, time.perf_counter() - start)
            except (OSError, http.client.HTTPException) as e:
                self.close()
                if not (reused and attempt == 1 and isinstance(e, CLOSED_WHILE_IDLE)):
                    return Answer(0, {}, f"{type(e).__name__}: {e}".encode(),
                                  time.perf_counter() - start)

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None


def multipart(fields, files=()):
    """fields: (name, bytes) pairs; files: (name, filename, bytes)."""
    parts = []
    for name, value in fields:
        parts.append(f'--{BOUNDARY}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n'
                     .encode() + value + b"\r\n")
    for name, filename, data in files:
        parts.append(f'--{BOUNDARY}\r\nContent-Disposition: form-data; name="{name}"; '
                     f'filename="{filename}"\r\nContent-Type: application/octet-stream\r\n\r\n'
                     .encode() + data + b"\r\n")
    return b"".join(parts) + f"--{BOUNDARY}--\r\n".encode()


def post_form(conn, path, fields, files=()):
    return conn.send("POST", path, multipart(fields, files),
                     {"Content-Type": f"multipart/form-data; boundary={BOUNDARY}"})


def is_page(answer):
    return (answer.status == 200 and b"</html>" in answer.body.lower()
            and ERROR_PAGE not in answer.body)


def is_redirect_to_list(answer):
    return (answer.status == 200 and REDIRECT_TO_LIST in answer.body
            and ERROR_PAGE not in answer.body)


# ---------------------------------------------------------------- figures

class Stats:
    """Latencies and outcomes per kind of request, shared by the clients."""

    def __init__(self):
        self.lock = threading.Lock()
        self.seconds = {kind: [] for kind in KINDS}
        self.requests = 0
        self.server_errors = []  # "kind: status what"
        self.unexpected = []

    def record(self, kind, answer, ok, what=""):
        with self.lock:
            if kind != "chat delivery":
                self.requests += 1
            self.seconds[kind].append(answer.seconds)
            if answer.status >= 500:
                self.server_errors.append(f"{kind}: {answer.status} {describe(answer.body)}")
            elif not ok:
                self.unexpected.append(f"{kind}: {answer.status} {what or describe(answer.body)}")

    def fault(self, kind, what):
        with self.lock:
            self.unexpected.append(f"{kind}: {what}")

    def merge_faults(self, other):
        with self.lock:
            self.server_errors += other.server_errors
            self.unexpected += other.unexpected

    def print_table(self, elapsed, clients):
        print(f"{'kind':14} {'count':>7} {'p50 ms':>8} {'p99 ms':>8}")
        for kind in KINDS:
            times = sorted(self.seconds[kind])
            if times:
                print(f"{kind:14} {len(times):7} {percentile(times, 50) * 1000:8.1f} "
                      f"{percentile(times, 99) * 1000:8.1f}")
        print(f"{'all':14} {self.requests:7} requests in {elapsed:.1f} s = "
              f"{self.requests / elapsed:.1f} requests/s (open chat views and the delivery "
              f"line not counted)")
        paused = sum(self.seconds["chat notice"])
        print(f"the clients spent {paused:.0f} of {clients * elapsed:.0f} client-seconds in "
              f"the join notice, which waits a second for the new view")


def describe(body):
    """What a page says, for a fault line: its alert when it has one, else
    its start, decoded from EUC-KR."""
    text = body.decode("euc-kr", "replace")
    alert = re.search(r"alert\(['\"](.*?)['\"]\)", text)
    text = alert.group(1) if alert else text
    return "\"" + " ".join(text.split())[:100] + "\""


def grouped(lines):
    """Equal fault lines once each, with their count."""
    counts = collections.Counter(lines)
    return [f"{n} x {line}" if n > 1 else line for line, n in counts.most_common()]


def percentile(sorted_values, p):
    """Nearest-rank percentile of a sorted list."""
    rank = max(1, -(-len(sorted_values) * p // 100))
    return sorted_values[int(rank) - 1]


# ---------------------------------------------------------------- the site

class Site:
    """The site's directories and, when this run serves it, its lighttpd."""

    def __init__(self, site_dir, build_dir):
        self.dir = os.path.abspath(site_dir)
        self.www = os.path.join(self.dir, "www")
        self.run_dir = os.path.join(self.dir, "run")
        self.bin = os.path.join(os.path.abspath(build_dir), "bin")
        self.server = None
        self.ports = []

    @property
    def data(self):
        with open(os.path.join(self.www, ".maindir")) as f:
            return f.readline().strip()

    def board_dir(self, menu):
        """A menu's data directory: its DIRECTORY line, else MAINDIR/menu."""
        with open(os.path.join(self.data, "Menu", menu), "rb") as f:
            for line in f:
                if line.startswith(b"DIRECTORY="):
                    return line[len(b"DIRECTORY="):].strip().decode()
        return os.path.join(self.data, menu)

    def table(self, menu, name):
        return os.path.join(self.board_dir(menu), name)

    def lay_out_and_serve(self):
        """Lays the site out (a site laid out before keeps its data) and
        starts lighttpd on a free loopback port; the site's address."""
        if len(os.path.join(self.dir, "data")) > 63:
            sys.exit(f"{self.dir}: the main directory's path must fit in 63 bytes (.maindir)")
        port = free_port()
        subprocess.run([os.path.join(SOURCE_ROOT, "web", "layout-site.sh"), self.bin, self.dir,
                        str(port)], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.run_dir, "lighttpd.stderr"), "ab") as err:
            self.server = subprocess.Popen(["lighttpd", "-D", "-f",
                                            os.path.join(self.dir, "lighttpd.conf")],
                                           stdin=subprocess.DEVNULL, stdout=err, stderr=err)
        self.ports = [port]
        wait_for_port(port, self.server)
        return f"http://127.0.0.1:{port}/"

    def stop_server(self):
        """SIGTERM, then SIGKILL after ten seconds; True when it ended on SIGTERM."""
        if self.server is None or self.server.poll() is not None:
            return True
        self.server.send_signal(signal.SIGTERM)
        try:
            self.server.wait(10)
            return True
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
            return False


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, server, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if server.poll() is not None:
            sys.exit(f"lighttpd exited with status {server.returncode}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"lighttpd did not open port {port}")


# ---------------------------------------------------------------- tables

def read_table(path):
    """The live records of a table as {record number: record}, fields as
    latin-1 text so that stored EUC-KR bytes compare exactly."""
    with open(path, "rb") as f:
        header = f.read(12)
        count = int.from_bytes(header[4:8], "little")
        header_len = int.from_bytes(header[8:10], "little")
        record_len = int.from_bytes(header[10:12], "little")
        flags = []
        for n in range(count):
            f.seek(header_len + n * record_len)
            flags.append(f.read(1))
    live = [n + 1 for n, flag in enumerate(flags) if flag != b"*"]
    records = list(dbfread.DBF(path, encoding="latin-1", ignore_missing_memofile=False))
    if len(records) != len(live):
        raise ValueError(f"{path}: dbfread read {len(records)} live records, "
                         f"the deletion flags say {len(live)}")
    return dict(zip(live, records))


def stored_text(text):
    """A text as read_table gives it back: its EUC-KR bytes as latin-1."""
    if isinstance(text, str):
        text = text.encode("euc-kr")
    return text.decode("latin-1")


# ---------------------------------------------------------------- the boards

class Boards:
    """What the clients know of the boards: record numbers that exist, the
    seeded posts (files to download, threads to reply to), the posts and
    replies answered as stored, the budget of new threads."""

    def __init__(self, site, run_id):
        self.lock = threading.Lock()
        self.run_id = run_id
        self.existing = {}  # menu -> live record numbers before the run
        self.first_new = {}  # menu -> record number of the first record appended now
        self.appended = {FILE_BOARD: 0, REPLY_BOARD: 0}  # answered as stored
        self.stored = []  # (menu, title, body, attachment or None, thread or None)
        self.unanswered = []  # stores that got no redirect: (menu, title)
        self.downloads = {}  # record number -> attachment bytes of a seeded post
        self.threads = []  # (record number, NUM) of the seeded threads
        self.answered_counts = {FILE_BOARD: 0, REPLY_BOARD: 0, "downloads": 0}
        self.counters_before = counter_totals(site)
        for menu, name in BOARD_TABLES:
            path = site.table(menu, name)
            records = read_table(path) if os.path.exists(path) else {}
            self.existing[menu] = sorted(records)
            self.first_new[menu] = table_count(path) + 1
            if menu == FILE_BOARD:
                last = max((int(r["NUM"] or 0) for r in records.values()), default=0)
                self.post_budget = MAX_THREAD_NUMBER - last - SEED_POSTS

    def random_record(self, rng, menu):
        with self.lock:
            new = self.appended[menu]
        existing = self.existing[menu]
        n = rng.randrange(len(existing) + new)
        return existing[n] if n < len(existing) else self.first_new[menu] + n - len(existing)

    def take_post_budget(self):
        with self.lock:
            if self.post_budget <= 0:
                return False
            self.post_budget -= 1
            return True

    def answered(self, menu, title, body, attachment, thread, stored):
        with self.lock:
            if stored:
                self.appended[menu] += 1
                self.stored.append((menu, title, body, attachment, thread))
            else:
                self.unanswered.append((menu, title))

    def count(self, counter):
        """A read page (counter: its board) or a download was answered."""
        with self.lock:
            self.answered_counts[counter] += 1


def table_count(path):
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        return int.from_bytes(f.read(8)[4:8], "little")


def post_fields(menu, cmd, title, body, extra=()):
    return [("menu", menu.encode()), ("cmd", str(cmd).encode()),
            ("uname", "부하시험".encode("euc-kr")), ("pass", b"load"),
            ("title", title.encode("euc-kr")), ("doc", body)] + list(extra)


def post_body(rng, tag):
    """One to twelve lines of Korean and ASCII, with CR LF as a browser sends them."""
    lines = [f"{tag} 부하 시험의 글입니다. line {n} {rng.choice(WORDS)}"
             for n in range(rng.randint(1, 12))]
    return "\r\n".join(lines).encode("euc-kr")


def store_post(conn, boards, rng, tag, stats=None):
    """A new post with a small attachment on the file-archive board."""
    title = f"{boards.run_id} {tag} {rng.choice(WORDS)} 자료"
    body = post_body(rng, tag)
    attachment = rng.randbytes(rng.randint(200, 8192))
    answer = post_form(conn, "vadi.cgi", post_fields(FILE_BOARD, 8, title, body),
                       [("upfile", f"{tag}.bin", attachment)])
    stored = is_redirect_to_list(answer)
    boards.answered(FILE_BOARD, title, body, attachment, None, stored)
    if stats:
        stats.record("post", answer, stored)
    return stored


def store_thread(conn, boards, rng, tag):
    """A new thread of the reply board (seeding only)."""
    title = f"{boards.run_id} {tag} {rng.choice(WORDS)} 이야기"
    body = post_body(rng, tag)
    stored = is_redirect_to_list(post_form(conn, "rebo.cgi",
                                           post_fields(REPLY_BOARD, 8, title, body)))
    boards.answered(REPLY_BOARD, title, body, None, None, stored)
    return stored


def store_reply(conn, boards, rng, tag, stats):
    recno, num = rng.choice(boards.threads)
    title = f"Re: {boards.run_id} {tag} {rng.choice(WORDS)}"
    body = post_body(rng, tag)
    extra = [("num", str(num).encode()), ("code", str(recno).encode())]
    answer = post_form(conn, "rebo.cgi", post_fields(REPLY_BOARD, 6, title, body, extra))
    stored = is_redirect_to_list(answer)
    boards.answered(REPLY_BOARD, title, body, None, num, stored)
    stats.record("reply", answer, stored)


def seed(base, site, boards):
    """A few posts per board, sequentially: the files downloaded and the
    threads replied to during the run."""
    rng = random.Random(boards.run_id)
    conn = Connection(base)
    for n in range(SEED_POSTS):
        if not (store_post(conn, boards, rng, f"seed{n}") and
                store_thread(conn, boards, rng, f"seed{n}")):
            sys.exit(f"seeding failed: a store on {base} got no redirect")
    conn.close()
    files = {stored_text(title): attachment for menu, title, _, attachment, _ in boards.stored
             if menu == FILE_BOARD}
    for recno, record in read_table(site.table(FILE_BOARD, FILE_TABLE)).items():
        attachment = files.get(record["TITLE"].rstrip())
        if attachment is not None:
            boards.downloads[recno] = attachment
    threads = {stored_text(title) for menu, title, *_ in boards.stored if menu == REPLY_BOARD}
    for recno, record in read_table(site.table(REPLY_BOARD, REPLY_TABLE)).items():
        if record["TITLE"].rstrip() in threads:
            boards.threads.append((recno, int(record["NUM"])))
    if len(boards.downloads) != SEED_POSTS or len(boards.threads) != SEED_POSTS:
        sys.exit("seeding failed: the seeded posts are not all in their tables")


# ---------------------------------------------------------------- the chat

TOKEN = re.compile(rb"t[0-9a-f]{6}k\d+n\d+")


class View:
    """A participant's message frame (vistel.cgi), read in a thread of its
    own for as long as the server keeps it open; remembers when each
    message token first arrived."""

    def __init__(self, base, roomno, userid, cookie):
        self.seen = {}
        self.text = b""
        self.ended = threading.Event()
        self.cond = threading.Condition()
        path = f"vistel.cgi?menu={CHAT_MENU}&roomno={roomno}&userid={userid}"
        self.thread = threading.Thread(target=self.read, args=(base, path, cookie), daemon=True)
        self.thread.start()

    def read(self, base, path, cookie):
        url = urllib.parse.urlsplit(base)
        conn = http.client.HTTPConnection(url.hostname, url.port, timeout=REQUEST_TIMEOUT + 30)
        try:
            conn.request("GET", url.path.rstrip("/") + "/" + path, headers={"Cookie": cookie})
            response = conn.getresponse()
            while chunk := response.read1(65536):
                now = time.perf_counter()
                with self.cond:
                    self.text += chunk
                    for token in TOKEN.findall(self.text[-len(chunk) - 40:]):
                        self.seen.setdefault(token, now)
                    self.cond.notify_all()
        except (OSError, http.client.HTTPException):
            pass
        finally:
            conn.close()
            with self.cond:
                self.ended.set()
                self.cond.notify_all()

    def wait_for(self, predicate, seconds=STAY_WAIT):
        """Waits until predicate(view) holds or the view ends; its value then."""
        with self.cond:
            self.cond.wait_for(lambda: predicate(self) or self.ended.is_set(), seconds)
            return predicate(self)


def join_notice(name):
    return name.encode() + " 님이 대화에 참여합니다".encode("euc-kr")


def chat_cookie(answer):
    """The participant cookie ("name=value") of a join or a new room."""
    value = answer.header("set-cookie").split(";")[0]
    return value if value.startswith("TalvoChat") and "=" in value else ""


class Stay:
    """One participant's stay in a room, from joining to leaving."""

    def __init__(self, conn, roomno, name, cookie):
        self.conn, self.roomno, self.name, self.cookie = conn, roomno, name, cookie
        self.view = View(conn.base, roomno, name, cookie)
        self.said = {}  # token -> time the message was sent

    def murmo(self, cmd, extra=""):
        query = (f"menu={CHAT_MENU}&roomno={self.roomno}&cmd={cmd}&userid={self.name}"
                 f"&chatname={self.name}{extra}")
        if cmd == 1:
            return self.conn.send("GET", f"murmo.cgi?{query}", headers={"Cookie": self.cookie})
        return self.conn.send("POST", "murmo.cgi", query.encode(),
                    {"Cookie": self.cookie, "Content-Type": "application/x-www-form-urlencoded"})

    def announce(self, stats):
        """The join notice; true once the stay's own view shows it."""
        answer = self.murmo(1)
        ok = is_page(answer) and b"</form>" in answer.body
        stats.record("chat notice", answer, ok, "" if ok else
                     f"{self.name} right after joining: {describe(answer.body)}")
        notice = join_notice(self.name)
        if ok and not self.view.wait_for(lambda v: notice in v.text):
            stats.fault("chat notice", f"{self.name}: not shown in own view")
            return False
        return ok

    def say(self, token, stats):
        answer = self.murmo(0, f"&say={token.decode()}+{WORDS[len(self.said) % len(WORDS)]}")
        ok = is_page(answer) and b"</form>" in answer.body
        stats.record("chat say", answer, ok)
        if ok:
            self.said[token] = time.perf_counter() - answer.seconds
        return ok

    def leave(self, stats):
        """Waits until the own view shows every message said, then leaves;
        true when the view then ends."""
        self.view.wait_for(lambda v: all(t in v.seen for t in self.said))
        missing = [t for t in self.said if t not in self.view.seen]
        if missing:
            stats.fault("chat delivery", f"{self.name}: {len(missing)} of {len(self.said)} "
                        "messages not in own view")
        for token, sent in self.said.items():
            if token in self.view.seen:
                delivery = Answer(200, {}, b"", self.view.seen[token] - sent)
                stats.record("chat delivery", delivery, True)
        answer = self.murmo(2)
        ok = answer.status == 200 and b"chat.cgi?menu=chat" in answer.body and \
            self.cookie.split("=")[0] in answer.header("set-cookie")
        stats.record("chat leave", answer, ok)
        ended = self.view.ended.wait(STAY_WAIT)
        if not ended:
            stats.fault("chat leave", f"{self.name}: view still open")
        return ok and ended


class Room:
    """A chat room made through one server, with its observer, who stays
    for the whole run and must see every message answered in the room. The
    observer's own requests are not counted with the clients'."""

    def __init__(self, base, name):
        conn = Connection(base)
        answer = conn.send("POST", "chat.cgi",
                           f"menu={CHAT_MENU}&cmd=4&roomname=load+{name}&chatname={name}"
                           f"&maxuser=30&roomopen=0".encode(),
                           {"Content-Type": "application/x-www-form-urlencoded"})
        match = re.search(rb"vistel\.cgi\?menu=\w+&roomno=(\d+)", answer.body)
        cookie = chat_cookie(answer)
        if answer.status != 200 or not match or not cookie:
            sys.exit(f"could not make a chat room through {base}: {answer.status} "
                     f"{describe(answer.body)}")
        self.base = base
        self.roomno = int(match.group(1))
        self.name = name
        self.observer = Stay(conn, self.roomno, name, cookie)
        self.stats = Stats()
        if not self.observer.announce(self.stats):
            sys.exit(f"the chat room's observer on {base} does not see its own join notice")
        self.lock = threading.Lock()
        self.answered = set()  # tokens of messages answered in this room

    def add(self, token):
        with self.lock:
            self.answered.add(token)

    def close(self, stats):
        """The observer waits for every message, then leaves; the room list
        then removes the empty room. Returns the tokens it never saw."""
        view = self.observer.view
        view.wait_for(lambda v: all(t in v.seen for t in self.answered))
        missing = [t for t in self.answered if t not in view.seen]
        self.observer.leave(self.stats)
        rooms = self.observer.conn.send("GET", f"chat.cgi?menu={CHAT_MENU}")
        self.observer.conn.close()
        self.stats.record("chat rooms", rooms, is_page(rooms) and self.title() not in rooms.body)
        stats.merge_faults(self.stats)
        return missing

    def title(self):
        return f"load {self.name}".encode()


# ---------------------------------------------------------------- clients

class Client:
    """One visitor, making requests one after another until the deadline or
    the shared request budget is reached."""

    def __init__(self, k, base, room, boards, stats, budget, deadline):
        self.k, self.conn, self.room = k, Connection(base), room
        self.boards, self.stats, self.budget, self.deadline = boards, stats, budget, deadline
        self.rng = random.Random(f"{boards.run_id}-{k}")
        self.n = 0
        self.name = f"load{k}"
        self.stay = None
        self.stay_left = 0
        self.kinds = [kind for kind, weight in MIX for _ in range(weight)]

    def run(self):
        while time.monotonic() < self.deadline and self.budget.take():
            self.n += 1
            getattr(self, "do_" + self.rng.choice(self.kinds))()
        if self.stay:
            self.stay.leave(self.stats)
        self.conn.close()

    def board(self):
        return self.rng.choice(((FILE_BOARD, "vadi.cgi"), (REPLY_BOARD, "rebo.cgi")))

    def do_list(self):
        menu, program = self.board()
        answer = self.conn.send("GET", f"{program}?menu={menu}&cmd=0")
        self.stats.record("list", answer, is_page(answer))

    def do_read(self):
        menu, program = self.board()
        recno = self.boards.random_record(self.rng, menu)
        answer = self.conn.send("GET", f"{program}?menu={menu}&cmd=2&code={recno}&depth=0")
        ok = is_page(answer)
        if ok:
            self.boards.count(menu)
        self.stats.record("read", answer, ok, "" if ok else f"{menu} record {recno}: "
                          f"{describe(answer.body)}")

    def do_search(self):
        menu, program = self.board()
        word = self.rng.choice(WORDS)
        answer = self.conn.send("GET", f"{program}?menu={menu}&cmd=12&stag=0&skey={word}")
        self.stats.record("search", answer, is_page(answer))

    def do_download(self):
        recno = self.rng.choice(sorted(self.boards.downloads))
        answer = self.conn.send("GET", f"vadi.cgi?menu={FILE_BOARD}&cmd=13&code={recno}")
        ok = answer.status == 200 and answer.body == self.boards.downloads[recno]
        if ok:
            self.boards.count("downloads")
        self.stats.record("download", answer, ok, "" if ok else
                          f"record {recno}: {len(answer.body)} bytes, not the file stored "
                        f"{describe(answer.body)}")

    def do_post(self):
        if self.boards.take_post_budget():
            store_post(self.conn, self.boards, self.rng, f"c{self.k}n{self.n}", self.stats)
        else:
            self.do_reply()

    def do_reply(self):
        store_reply(self.conn, self.boards, self.rng, f"c{self.k}n{self.n}", self.stats)

    def do_chat(self):
        if self.stay is None:
            self.join()
        elif self.stay_left <= 0:
            self.stay.leave(self.stats)
            self.stay = None
        else:
            token = f"t{self.boards.run_id}k{self.k}n{self.n}".encode()
            if self.stay.say(token, self.stats):
                self.room.add(token)
            self.stay_left -= 1

    def join(self):
        rooms = self.conn.send("GET", f"chat.cgi?menu={CHAT_MENU}")
        self.stats.record("chat rooms", rooms, is_page(rooms) and self.room.title() in rooms.body)
        form = f"menu={CHAT_MENU}&cmd=2&roomno={self.room.roomno}&chatname={self.name}"
        answer = self.conn.send("POST", "chat.cgi", form.encode(),
                                {"Content-Type": "application/x-www-form-urlencoded"})
        cookie = chat_cookie(answer)
        ok = answer.status == 200 and bool(cookie) and b"<FRAMESET" in answer.body
        self.stats.record("chat join", answer, ok)
        if not ok:
            return
        stay = Stay(self.conn, self.room.roomno, self.name, cookie)
        if stay.announce(self.stats):
            self.stay, self.stay_left = stay, self.rng.randint(30, 120)
        elif not stay.view.ended.wait(STAY_WAIT):
            self.stats.fault("chat join", f"{self.name}: a view of a failed stay still open")


class Budget:
    """The run's bound on the number of client actions."""

    def __init__(self, count):
        self.left = count
        self.lock = threading.Lock()

    def take(self):
        with self.lock:
            self.left -= 1
            return self.left >= 0


# ---------------------------------------------------------------- checks

def check_tables(site):
    """xbtool check on every table of the main directory and its boards."""
    faults, tables = [], []
    for root, _, names in os.walk(site.data):
        for name in sorted(names):
            if name.lower().endswith(".dbf"):
                path = os.path.join(root, name)
                tables.append(os.path.relpath(path, site.data))
                result = subprocess.run([os.path.join(site.bin, "xbtool"), "check", path],
                                        capture_output=True, text=True)
                if result.returncode != 0 or result.stdout.strip() != "ok":
                    report = " ".join((result.stdout + result.stderr).split())
                    faults.append(f"{tables[-1]}: {report[:300]}")
    return f"xbtool check: {len(tables)} tables ({', '.join(tables)})", faults


def check_stored(site, boards):
    """Every store answered as stored is in its table once, with its own
    memo and, on the file board, its own file."""
    faults = []
    tables = {menu: read_table(site.table(menu, name)) for menu, name in BOARD_TABLES}
    by_title = {}
    for menu, records in tables.items():
        for recno, record in records.items():
            by_title.setdefault((menu, record["TITLE"].rstrip()), []).append(record)
    files = set()
    for menu, title, body, attachment, thread in boards.stored:
        found = by_title.get((menu, stored_text(title)), [])
        if len(found) != 1:
            faults.append(f"{menu}: \"{title}\" is stored {len(found)} times")
            continue
        record = found[0]
        if record["NOTE"] != stored_text(body):
            faults.append(f"{menu}: \"{title}\" has another memo")
        if thread is not None and int(record["NUM"]) != thread:
            faults.append(f"{menu}: \"{title}\" is in thread {record['NUM']}, not {thread}")
        if attachment is not None:
            faults += check_file(site, title, record, attachment, files)
    replies = sum(1 for s in boards.stored if s[4] is not None)
    found_anyway = sum(1 for menu, title in boards.unanswered
                       if (menu, stored_text(title)) in by_title)
    return (f"{len(boards.stored) - replies} posts and threads and {replies} replies answered as "
            f"stored are in their tables with their own memo and file ({len(boards.unanswered)} "
            f"stores got no redirect, {found_anyway} of them stored)"), faults


def check_file(site, title, record, attachment, files):
    name = record["FILENAME"].rstrip()
    path = os.path.join(site.board_dir(FILE_BOARD), "File", name)
    if not name or name in files:
        return [f"{FILE_BOARD}: \"{title}\" has no file of its own ({name!r})"]
    files.add(name)
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        return [f"{FILE_BOARD}: \"{title}\": {e}"]
    if data != attachment or int(record["FILESIZE"]) != len(attachment):
        return [f"{FILE_BOARD}: \"{title}\": {name} holds other bytes"]
    return []


def counter_totals(site):
    """The sums of the read counters (VIEW) of each board and of the
    download counters (DOWN) of the file board."""
    totals = {}
    for menu, name in BOARD_TABLES:
        path = site.table(menu, name)
        records = read_table(path).values() if os.path.exists(path) else []
        totals[menu] = sum(int(r["VIEW"] or 0) for r in records)
        if menu == FILE_BOARD:
            totals["downloads"] = sum(int(r["DOWN"] or 0) for r in records)
    return totals


def report_counters(site, boards):
    """The counters' rise against the pages and downloads answered: a
    figure, not a check."""
    after = counter_totals(site)
    for counter, what in ((FILE_BOARD, f"read counters of {FILE_BOARD}"),
                          (REPLY_BOARD, f"read counters of {REPLY_BOARD}"),
                          ("downloads", f"download counters of {FILE_BOARD}")):
        rise = after[counter] - boards.counters_before[counter]
        answered = boards.answered_counts[counter]
        print(f"  info {what}: rose by {rise} for {answered} answered"
              f"{'' if rise == answered else f' ({answered - rise} raises lost)'}")


def run_processes(ports):
    """Processes that lighttpd started for the run's servers (CGI programs
    and whatever they started), found by the port in their environment."""
    wanted = {f"SERVER_PORT={port}".encode() for port in ports}
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = set(f.read().split(b"\0"))
            if b"GATEWAY_INTERFACE=CGI/1.1" in env and env & wanted:
                found.append(f"{entry} ({os.path.basename(os.readlink(f'/proc/{entry}/exe'))})")
        except OSError:
            continue  # ended while looked at
    return found


def wait_for_no_processes(ports, seconds):
    deadline = time.monotonic() + seconds
    while (left := run_processes(ports)) and time.monotonic() < deadline:
        time.sleep(0.2)
    return left


def leftovers(site, since):
    """Named pipes under the main directory, search indexes in Temp/ and
    upload buffers in the run directory."""
    found = []
    for root, dirs, names in os.walk(site.data):
        for name in dirs + names:
            path = os.path.join(root, name)
            if stat.S_ISFIFO(os.lstat(path).st_mode):
                found.append(f"pipe {os.path.relpath(path, site.data)}")
    temp = os.path.join(site.www, "Temp")
    if os.path.isdir(temp):
        found += [f"Temp/{n}" for n in os.listdir(temp)
                  if os.lstat(os.path.join(temp, n)).st_mtime >= since]
    if site.server is not None:
        found += [f"run/{n}" for n in os.listdir(site.run_dir) if "upload" in n]
    return found


def new_lines(path, offset):
    try:
        with open(path, "rb") as f:
            f.seek(offset)
            return f.read().decode("utf-8", "replace").splitlines()
    except OSError:
        return []


def file_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


# ---------------------------------------------------------------- the run

def run_clients(urls, rooms, boards, stats, clients, seconds, max_requests):
    deadline = time.monotonic() + seconds
    budget = Budget(max_requests)
    workers = [Client(k, urls[k % len(urls)], rooms[k % len(urls)], boards, stats, budget, deadline)
               for k in range(clients)]
    threads = [threading.Thread(target=w.run, daemon=True) for w in workers]
    started = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - started


def peer_run(site, url, clients, seconds):
    """The yardstick: the static C hello of bench/cgi through the same
    server by as many clients, one request after another, for `seconds`."""
    hello = os.path.join(os.path.dirname(site.bin), "bench", "cgi_bench_hello")
    if seconds <= 0:
        return
    if not os.access(hello, os.X_OK):
        print("peer: no static C hello to compare with (ninja -C BUILD cgi_bench_hello)")
        return
    link = os.path.join(site.www, "hello.cgi")
    os.symlink(hello, link)
    times, lock = [], threading.Lock()
    deadline = time.monotonic() + seconds

    def client():
        conn = Connection(url)
        while time.monotonic() < deadline:
            answer = conn.send("GET", "hello.cgi")
            with lock:
                times.append(answer.seconds if answer.body == b"hello\n" else float("inf"))
        conn.close()

    threads = [threading.Thread(target=client, daemon=True) for _ in range(clients)]
    started = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.perf_counter() - started
    os.unlink(link)
    times.sort()
    print(f"peer: static C hello through the same lighttpd, {clients} clients: {len(times)} "
          f"requests in {elapsed:.1f} s = {len(times) / elapsed:.1f} requests/s, p50 "
          f"{percentile(times, 50) * 1000:.1f} ms, p99 {percentile(times, 99) * 1000:.1f} ms")


def print_check(results, name, faults):
    print(f"  {'ok  ' if not faults else 'FAIL'} {name}")
    for fault in faults[:10]:
        print(f"       {fault}")
    if len(faults) > 10:
        print(f"       ... and {len(faults) - 10} more")
    results.append(not faults)


def run_checks(site, boards, stats, rooms, unseen, since):
    """Prints every check; True when all passed."""
    results = []
    print("checks:")
    print_check(results, f"no request got a 5xx ({stats.requests} requests)",
                grouped(stats.server_errors))
    print_check(results, "every request got the answer expected", grouped(stats.unexpected))
    print_check(results, "every chat message answered reached the room's observer "
                f"({sum(len(r.answered) for r in rooms)} messages)",
                [f"{base}: {token.decode()} not seen" for base, token in unseen])
    print_check(results, "no chat view or other CGI process left while the server runs",
                wait_for_no_processes(site.ports, VIEW_END_GRACE))
    if site.server is not None:
        print_check(results, "lighttpd stopped on SIGTERM",
                    [] if site.stop_server() else ["it had to be killed"])
        print_check(results, "no CGI process left after the server stopped",
                    wait_for_no_processes(site.ports, 2))
    print_check(results, *check_tables(site))
    print_check(results, *check_stored(site, boards))
    print_check(results, "no named pipe, search index or upload buffer left",
                leftovers(site, since))
    return all(results)


def parse_args():
    parser = argparse.ArgumentParser(description="Talvo load run through lighttpd on loopback.")
    parser.add_argument("--build", default=os.path.join(SOURCE_ROOT, "build"))
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--max-requests", type=int, default=200000,
                        help="bound on the client actions of the whole run")
    parser.add_argument("--site", help="site directory (laid out by layout-site.sh)")
    parser.add_argument("--base-url", action="append", default=[],
                        help="a server that serves --site already; may be given several times")
    parser.add_argument("--keep", action="store_true", help="keep a site this run laid out")
    parser.add_argument("--peer-seconds", type=float, default=10,
                        help="seconds of the static C hello beforehand (0: none); only on a "
                             "server this run starts")
    args = parser.parse_args()
    if args.base_url and not args.site:
        parser.error("--base-url needs --site, the site those servers serve")
    if args.clients < 1 or args.seconds <= 0:
        parser.error("--clients and --seconds must be positive")
    return args


def load_run(args, site):
    """Serves the site unless servers are given, seeds it, runs the
    clients, prints the figures and checks; True when every check passed."""
    urls = args.base_url or [site.lay_out_and_serve()]
    if args.base_url:
        site.ports = [urllib.parse.urlsplit(u).port or 80 for u in urls]
    urls = [u if u.endswith("/") else u + "/" for u in urls]
    errlog = os.path.join(site.run_dir, "cgi-stderr.log")
    errlog_offset = file_size(errlog)
    since = time.time() - 1
    boards = Boards(site, secrets.token_hex(3))
    seed(urls[0], site, boards)
    rooms = [Room(url, f"watch{i}") for i, url in enumerate(urls)]
    print(f"load run {boards.run_id}: {args.clients} clients, {args.seconds:g} s, "
          f"servers {' '.join(urls)}; site {site.dir}; load average {os.getloadavg()[0]:.2f}")
    if site.server is not None:
        peer_run(site, urls[0], args.clients, args.peer_seconds)

    stats = Stats()
    elapsed = run_clients(urls, rooms, boards, stats, args.clients, args.seconds,
                          args.max_requests)
    unseen = [(room.base, token) for room in rooms for token in room.close(stats)]
    stats.print_table(elapsed, args.clients)
    own = resource.getrusage(resource.RUSAGE_SELF)
    print(f"load average after: {os.getloadavg()[0]:.2f}; the clients' own CPU time: "
          f"{own.ru_utime + own.ru_stime:.1f} s")

    passed = run_checks(site, boards, stats, rooms, unseen, since)
    report_counters(site, boards)
    lines = new_lines(errlog, errlog_offset)
    print(f"  info CGI standard error: {len(lines)} lines" +
          "".join(f"\n       {line}" for line in lines[:5]))
    return passed


def interrupted(signum, frame):
    raise KeyboardInterrupt(signal.Signals(signum).name)


def main():
    args = parse_args()
    # Also when started in the background (SIGINT ignored) or ended by
    # kill: the server this run started is stopped on the way out.
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)
    made_dir = args.site is None
    site = Site(args.site or tempfile.mkdtemp(prefix="talvo-load-"), args.build)
    passed = False
    try:
        passed = load_run(args, site)
    except KeyboardInterrupt as e:
        print(f"interrupted ({e})")
    finally:
        if not site.stop_server():
            print("lighttpd had to be killed")
        if made_dir and passed and not args.keep:
            shutil.rmtree(site.dir)
        elif made_dir:
            print(f"site kept in {site.dir}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())

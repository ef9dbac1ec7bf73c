#!/usr/bin/python3
"""The boards' shared-storage check through vadi.cgi run as a CGI process,
on two mounts of a coherent volume and on two mounts of a volume whose
caches are on (mounted without the coherent options).

Each pair gets a small site whose main directory is on the volume and two
document roots, one per mount (two web servers). Rounds of: a list page
through the first, a list page through the second, a new post through the
first; each request moves the probe byte on.
- Coherent mounts: every request is answered and every post stored; the
  error log stays empty.
- Stale mounts: a mount's page cache still holds the probe byte it saw
  last, not the one the other mount wrote since, so requests are refused
  with the alert and one error-log line each, and a refused post stores
  nothing.

Usage: storage_check.py VADI_CGI WORK_DIR COHERENT_1 COHERENT_2 STALE_1 STALE_2
"""
import os
import subprocess
import sys

import dbfread

BOUNDARY = "----checkBoundary"
REFUSAL = "저장할 수 없습니다".encode("euc-kr")
ROUNDS = 5


def post_body(title):
    fields = [("menu", "pds"), ("cmd", "8"), ("uname", "Check"), ("pass", "pw"),
              ("title", title), ("doc", "Body of " + title)]
    body = "".join(f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"{n}\"\r\n\r\n{v}\r\n"
                   for n, v in fields)
    return (body + f"--{BOUNDARY}--\r\n").encode()


def run(vadi, www, query, body=b""):
    env = {"PATH": "/usr/bin:/bin", "REQUEST_METHOD": "POST" if body else "GET",
           "QUERY_STRING": query, "REMOTE_ADDR": "127.0.0.1", "SERVER_NAME": "127.0.0.1",
           "SCRIPT_NAME": "/vadi.cgi", "CONTENT_LENGTH": str(len(body))}
    if body:
        env["CONTENT_TYPE"] = f"multipart/form-data; boundary={BOUNDARY}"
    return subprocess.run([vadi], cwd=www, env=env, input=body, capture_output=True, timeout=60)


def site(work, name, mounts):
    """Main directory on the volume (through the first mount) and one
    document root per mount."""
    data = os.path.join(mounts[0], "checksite")
    os.makedirs(os.path.join(data, "Menu"))
    os.makedirs(os.path.join(data, "pds", "File"))
    with open(os.path.join(data, "Menu", "pds"), "w") as f:
        f.write("CGI=vadi\nTITLE=Check\n")
    roots = []
    for n, mount in enumerate(mounts):
        www = os.path.join(work, f"{name}-{n}")
        os.makedirs(os.path.join(www, "Temp"))
        with open(os.path.join(www, ".maindir"), "w") as f:
            f.write(os.path.join(mount, "checksite") + "\n")
        roots.append(www)
    return data, roots


def stored_titles(data):
    path = os.path.join(data, "pds", "vadidata.dbf")
    return [r["TITLE"].strip() for r in dbfread.DBF(path, encoding="latin-1")]


def rounds(vadi, roots, name):
    """Runs the rounds; returns (answered, refused, error-log text, posts
    answered). Every board request runs the check, a list page too (it may
    write the request log and counters), so any request may be refused."""
    answered, refused, log, posted = 0, 0, b"", []
    for n in range(ROUNDS):
        title = f"{name} {n}"
        for www, query, body in [(roots[0], "menu=pds&cmd=0", b""), (roots[1], "menu=pds&cmd=0", b""),
                                 (roots[0], "", post_body(title))]:
            r = run(vadi, www, query, body)
            log += r.stderr
            if REFUSAL in r.stdout:
                refused += 1
            elif r.returncode == 0 and (b"cmd=1&move=21" in r.stdout if body else
                                        b"</html>" in r.stdout.lower()):
                answered += 1
                if body:
                    posted.append(title)
            else:
                sys.exit(f"{name}: neither an answer nor the refusal: {r.stdout[-300:]!r} {r.stderr!r}")
    return answered, refused, log.decode("latin-1"), posted


def main():
    vadi, work, coherent, stale = sys.argv[1], sys.argv[2], sys.argv[3:5], sys.argv[5:7]
    faults = []

    data, roots = site(work, "coherent", coherent)
    answered, refused, log, posted = rounds(vadi, roots, "coherent")
    print(f"coherent mounts: {answered} requests answered, {refused} refused")
    if refused or log:
        faults.append(f"coherent mounts: {refused} refusals; error log: {log!r}")
    if stored_titles(data) != posted:
        faults.append(f"coherent mounts: stored {stored_titles(data)}, answered {posted}")

    data, roots = site(work, "stale", stale)
    answered, refused, log, posted = rounds(vadi, roots, "stale")
    print(f"stale mounts: {answered} requests answered, {refused} refused")
    if not refused:
        faults.append("stale mounts: no request was refused")
    if log.count("serves stale data") != refused or log.count("\n") != refused:
        faults.append(f"stale mounts: {refused} refusals but error log {log!r}")
    if stored_titles(data) != posted:
        faults.append(f"stale mounts: stored {stored_titles(data)}, answered {posted}")

    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

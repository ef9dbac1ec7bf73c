#!/usr/bin/python3
"""The boards' shared-storage check through vadi.cgi run as a CGI process,
on two mounts of a coherent volume and on two mounts of a volume whose
caches are on (mounted without the coherent options).

Each pair gets a small site whose main directory is on the volume and two
document roots, one per mount (two web servers). Rounds of: a list page
through the first, a list page through the second (which moves the probe
byte on), a new post through the first.
- Coherent mounts: every request is answered and every post stored; the
  error log stays empty.
- Stale mounts: the first mount's page cache still holds the probe byte it
  wrote, so its post is refused with the alert and one error-log line, and
  nothing is stored by a refused post.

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
    """Runs the rounds; returns (answers, refusals, error-log text, posts answered)."""
    answered, refused, log, posted = 0, 0, b"", []
    for n in range(ROUNDS):
        for www in roots:
            r = run(vadi, www, "menu=pds&cmd=0")
            if r.returncode != 0 or b"</html>" not in r.stdout.lower():
                sys.exit(f"{name}: the list page failed: {r.stdout[-300:]!r} {r.stderr!r}")
            log += r.stderr
        title = f"{name} {n}"
        r = run(vadi, roots[0], "", post_body(title))
        log += r.stderr
        if b"cmd=1&move=21" in r.stdout:
            answered += 1
            posted.append(title)
        elif REFUSAL in r.stdout:
            refused += 1
        else:
            sys.exit(f"{name}: the post got neither a redirect nor the refusal: {r.stdout[-300:]!r}")
    return answered, refused, log.decode("latin-1"), posted


def main():
    vadi, work, coherent, stale = sys.argv[1], sys.argv[2], sys.argv[3:5], sys.argv[5:7]
    faults = []

    data, roots = site(work, "coherent", coherent)
    answered, refused, log, posted = rounds(vadi, roots, "coherent")
    print(f"coherent mounts: {answered} posts stored, {refused} refused")
    if refused or log:
        faults.append(f"coherent mounts: {refused} refusals; error log: {log!r}")
    if stored_titles(data) != posted:
        faults.append(f"coherent mounts: stored {stored_titles(data)}, answered {posted}")

    data, roots = site(work, "stale", stale)
    answered, refused, log, posted = rounds(vadi, roots, "stale")
    print(f"stale mounts: {answered} posts stored, {refused} refused")
    if not refused:
        faults.append("stale mounts: no post was refused")
    if log.count("serves stale data") != refused or log.count("\n") != refused:
        faults.append(f"stale mounts: {refused} refusals but error log {log!r}")
    if stored_titles(data) != posted:
        faults.append(f"stale mounts: stored {stored_titles(data)}, answered {posted}")

    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

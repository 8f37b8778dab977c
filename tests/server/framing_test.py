#!/usr/bin/env python3
"""Raw HTTP framing faults sent over a socket to a real kelpmoor-scores: each
is refused or answered as HTTP/1.1 wants, no body is ever taken for a
request, the memory the service holds stays bounded, and it goes on
answering. Then: a HEAD submission, the cap per address, a commit held up
by the database while other requests go on, and the admin address.

    framing_test.py SERVER_BINARY
"""
import base64
import os
import re
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

AVAILABILITY = b"/cgi/version.pl?version&prg=KelpmoorRaid"
TABLE = b"/cgi/version.pl?prg=KelpmoorRaid&show&type=0"
CHALLENGE = b"/api/challenge"
# An end report of a challenge of the right form, signed by nobody.
END_REPORT = b"/api/game-end?c=" + b"A" * 54 + b"&hash=0123456789abcdef"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


class Service:
    def __init__(self, binary, work):
        self.db = os.path.join(work, "scores.db")
        self.log = os.path.join(work, "server.log")
        self.proc = subprocess.Popen(
            [binary, "--listen", "127.0.0.1:0", "--db", "sqlite:" + os.path.join(work, "scores.db"),
             "--rate-limit", "0", "--admin-listen", "127.0.0.1:0"],
            stdout=open(self.log, "w"), stderr=subprocess.STDOUT)
        deadline = time.time() + 20
        while time.time() < deadline:
            text = open(self.log).read()
            public = re.search(r"listening on 127\.0\.0\.1:(\d+)$", text, re.M)
            admin = re.search(r"/healthz and /metrics on 127\.0\.0\.1:(\d+)$", text, re.M)
            if public and admin:
                self.port, self.admin = int(public.group(1)), int(admin.group(1))
                return
            if self.proc.poll() is not None:
                fail("the service ended at start: " + text)
            time.sleep(0.05)
        fail("the service did not start")

    def memory_kib(self, field):
        for line in open(f"/proc/{self.proc.pid}/status"):
            if line.startswith(field + ":"):
                return int(line.split()[1])
        return 0

    def stop(self):
        self.proc.terminate()
        try:
            return self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("the service did not stop on SIGTERM")


def read_responses(sock, heads, wanted, timeout=3.0):
    """Reads up to `wanted` answers; heads[i] tells whether answer i is to a
    HEAD (no body follows its Content-Length). Returns (answers, closed):
    each answer is (status, headers dict, body); closed says the service
    ended the connection after them."""
    data = b""
    answers = []
    closed = False
    sock.settimeout(0.2)
    end = time.time() + timeout
    while len(answers) < wanted and time.time() < end:
        while True:
            head_end = data.find(b"\r\n\r\n")
            if head_end < 0:
                break
            lines = data[:head_end].decode("latin-1").split("\r\n")
            status = int(lines[0].split()[1])
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            length = 0 if heads[len(answers)] else int(headers.get("content-length", "0"))
            if len(data) < head_end + 4 + length:
                break
            answers.append((status, headers, data[head_end + 4:head_end + 4 + length]))
            data = data[head_end + 4 + length:]
            if len(answers) == wanted:
                break
        if len(answers) == wanted:
            break
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        except ConnectionResetError:
            closed = True
            break
        if not chunk:
            closed = True
            break
        data += chunk
    if not closed:
        # Closed after the answers, or kept open for the next request?
        sock.settimeout(0.6)
        try:
            extra = sock.recv(65536)
            closed = extra == b""
            if extra:
                answers.append(("unexpected bytes", {}, extra))
        except socket.timeout:
            closed = False
        except ConnectionResetError:
            closed = True
    return answers, closed


def send_all(sock, payload):
    """Sends in a thread, so answers are read while a flood still goes out;
    the service may well close before the end."""
    def run():
        try:
            view = memoryview(payload)
            while view:
                sent = sock.send(view[:65536])
                view = view[sent:]
        except OSError:
            pass
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def exchange(port, payload, heads, wanted, source="127.0.0.1"):
    sock = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(source, 0))
    sender = send_all(sock, payload)
    answers, closed = read_responses(sock, heads, wanted)
    sender.join(timeout=5)
    sock.close()
    return answers, closed


def get(path, extra=b"", method=b"GET", version=b"HTTP/1.1"):
    return method + b" " + path + b" " + version + b"\r\nHost: scores.test\r\n" + extra + b"\r\n"


def fetch(port, path):
    answers, _ = exchange(port, get(path, b"Connection: close\r\n"), [False], 1)
    if len(answers) != 1:
        fail(f"no answer to {path!r}")
    return answers[0]


def base32(data):
    return base64.b32encode(data).decode().rstrip("=")


def submission_target(token, name):
    data = f"type=0|name={name}|score=1200|key=K|p={token}|add=NL|z=".encode()
    while len(data) % 5:
        data += b"0"
    return b"/cgi/version.pl?hs&prg=KelpmoorRaid&inf=" + base32(data).encode()


def token(port):
    status, _, body = fetch(port, AVAILABILITY)
    if status != 200:
        fail("no token")
    return body.decode().split("|")[4]


def chunked(sizes):
    out = b""
    for size in sizes:
        out += b"%x\r\n" % size + b"x" * size + b"\r\n"
    return out + b"0\r\n\r\n"


def main():
    binary = os.path.realpath(sys.argv[1])
    work = tempfile.mkdtemp()
    service = Service(binary, work)
    port = service.port
    try:
        run_cases(service, port)
    finally:
        status = service.stop()
    if status != 0:
        fail(f"the service exited with {status} on SIGTERM")
    print("PASS: every framing fault refused or answered; the service went on")


def run_cases(service, port):
    table_page = fetch(port, TABLE)[2]
    inner = get(submission_target("x" * 40, "SMUGGLED"))
    ranges = b"bytes=" + b",".join([b"0-0"] * 1800)  # as many as the head's 8 KiB hold
    flood = b"".join(b"X-Flood-%05d: %s\r\n" % (i, b"v" * 150) for i in range(20000))

    # name, raw bytes, HEAD flags of the answers, statuses wanted (of one
    # answer: any of them; of several: in order), closed after them, and a
    # check of the answers.
    cases = [
        ("a GET whose declared body holds a request", get(AVAILABILITY, b"Content-Length: %d\r\n" % len(inner)) + inner,
         [False], [400], True, None),
        ("a GET with a chunked body holding a request", get(AVAILABILITY, b"Transfer-Encoding: chunked\r\n")
         + b"%x\r\n" % len(inner) + inner + b"\r\n0\r\n\r\n", [False], [400], True, None),
        ("Content-Length beside chunked", get(AVAILABILITY, b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n")
         + b"0\r\n\r\n" + inner, [False], [400], True, None),
        ("chunked beside Content-Length", get(AVAILABILITY, b"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n")
         + b"0\r\n\r\n" + inner, [False], [400], True, None),
        ("a transfer coding other than chunked", get(AVAILABILITY, b"Transfer-Encoding: gzip\r\n") + inner,
         [False], [501], True, None),
        ("chunked, then another coding", get(AVAILABILITY, b"Transfer-Encoding: chunked, identity\r\n") + inner,
         [False], [501], True, None),
        ("two Content-Lengths that differ", get(AVAILABILITY, b"Content-Length: 0\r\nContent-Length: 40\r\n") + inner,
         [False], [400], True, None),
        ("a header flood of 20,000 lines", get(AVAILABILITY, flood), [False], [431], True, None),
        ("a request line over the head limit", get(b"/cgi/version.pl?" + b"A" * 20000), [False], [414], True, None),
        ("a chunked body far over the cap", get(AVAILABILITY, b"Transfer-Encoding: chunked\r\n")
         + chunked([1000] * 1000), [False], [413], True, None),
        ("one-byte chunks over the cap", get(AVAILABILITY, b"Transfer-Encoding: chunked\r\n") + chunked([1] * 6000),
         [False], [413], True, None),
        ("a Content-Length over the cap", get(AVAILABILITY, b"Content-Length: 100000000\r\n"), [False], [413], True,
         None),
        ("a chunk size past 64 bits", get(AVAILABILITY, b"Transfer-Encoding: chunked\r\n") + b"1" * 40 + b"\r\n",
         [False], [400, 413], True, None),
        ("thousands of ranges", get(TABLE, b"Range: " + ranges + b"\r\n"), [False], [200], False,
         lambda answers: answers[0][2] == table_page and "content-range" not in answers[0][1]),
        ("two requests in one packet", get(AVAILABILITY) + get(b"/api/scores?limit=5"), [False, False], [200, 200],
         False, lambda answers: answers[0][2].startswith(b"OK|") and b'"scores":[' in answers[1][2]),
        ("three in one packet, the middle one unknown",
         get(AVAILABILITY) + get(b"/nothing/here") + get(b"/api/scores"), [False, False, False], [200, 404, 200],
         False, lambda answers: b'"scores":[' in answers[2][2]),
        ("a HEAD of the table", get(TABLE, method=b"HEAD"), [True], [200], False,
         lambda answers: answers[0][1]["content-length"] == str(len(table_page))),
        ("HTTP/1.1 without Host", b"GET " + AVAILABILITY + b" HTTP/1.1\r\n\r\n", [False], [400], True, None),
        ("two Host lines", get(AVAILABILITY, b"Host: other.test\r\n"), [False], [400], True, None),
        ("bare line feeds", b"GET " + AVAILABILITY + b" HTTP/1.1\nHost: x\n\n", [False], [400], True, None),
        ("a space before the colon", get(AVAILABILITY, b"X-Bad : 1\r\n"), [False], [400], True, None),
        ("HTTP/1.0, closed after its answer", get(AVAILABILITY, version=b"HTTP/1.0"), [False], [200], True, None),
        ("the HTTP/2 preface", b"PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", [False], [400, 505], True, None),
        ("a target not starting with /", get(b"http://scores.test/cgi/version.pl?version&prg=KelpmoorRaid"),
         [False], [400], True, None),
        ("a POST to the game's script", get(AVAILABILITY, b"Content-Length: 3\r\n", method=b"POST") + b"abc",
         [False], [405], True, lambda answers: answers[0][1].get("allow") == "GET, HEAD"),
        ("100-continue, then a body on a GET", get(AVAILABILITY, b"Expect: 100-continue\r\nContent-Length: 3\r\n")
         + b"abc", [False, False], [100, 400], True, None),
        ("an expectation other than 100-continue", get(AVAILABILITY, b"Expect: something\r\n"), [False], [417],
         True, None),
        ("two limits on /api/scores", get(b"/api/scores?limit=5&limit=6"), [False], [400], False, None),
        ("an unknown parameter on /api/scores", get(b"/api/scores?limit=5&order=x"), [False], [400], False, None),
        ("an /api/scores query over 1 KiB", get(b"/api/scores?limit=" + b"1" * 1100), [False], [414], False, None),
        ("a challenge", get(CHALLENGE), [False], [200], False,
         lambda answers: re.fullmatch(rb"OK\|[A-Za-z0-9_-]{54}\n", answers[0][2]) is not None
         and answers[0][1].get("cache-control") == "no-store"),
        ("a challenge whose declared body holds a request", get(CHALLENGE, b"Content-Length: %d\r\n" % len(inner))
         + inner, [False], [400], True, None),
        ("an end report as a GET", get(END_REPORT), [False], [405], False,
         lambda answers: answers[0][1].get("allow") == "POST"),
        ("an end report of a challenge nobody signed", get(END_REPORT, b"Content-Length: 0\r\n", method=b"POST"),
         [False], [403], False, lambda answers: answers[0][2] == b"ERR|challenge forged\n"),
        ("an end report with a body over its cap", get(END_REPORT, b"Content-Length: 17\r\n", method=b"POST")
         + b"x" * 17, [False], [413], True, None),
        ("an end report with a chunked body over its cap",
         get(END_REPORT, b"Transfer-Encoding: chunked\r\n", method=b"POST") + chunked([1] * 17), [False], [413],
         True, None),
        ("an end report, then the table, in one packet",
         get(END_REPORT, b"Content-Length: 0\r\n", method=b"POST") + get(b"/api/scores?limit=1"), [False, False],
         [403, 200], False, lambda answers: b'"scores":[' in answers[1][2]),
    ]
    baseline = service.memory_kib("VmHWM")
    for name, payload, heads, statuses, closes, check in cases:
        answers, closed = exchange(port, payload, heads, len(heads))
        got = [a[0] for a in answers]
        # One answer may be any of the statuses listed; several come in order.
        wanted = [statuses] if len(heads) == 1 else [[s] for s in statuses]
        if len(got) != len(heads) or any(g not in w for g, w in zip(got, wanted)):
            fail(f"{name}: answered {got}, wanted {statuses}")
        if closed != closes:
            fail(f"{name}: the connection was {'closed' if closed else 'kept open'}")
        if check and not check(answers):
            fail(f"{name}: the answers are wrong: {answers!r:.600}")
        if fetch(port, AVAILABILITY)[0] != 200:
            fail(f"after {name}: the service no longer answers")
        print(f"ok: {name}: {got}{' and closed' if closed else ''}")

    # A HEAD of a submission stores nothing and spends no token: the same
    # token then goes through as a GET.
    p = token(port)
    answers, _ = exchange(port, get(submission_target(p, "HEADONLY"), method=b"HEAD"), [True], 1)
    if [a[0] for a in answers] != [405]:
        fail(f"a HEAD submission was answered {[a[0] for a in answers]}")
    if b"HEADONLY" in fetch(port, b"/api/scores")[2]:
        fail("a HEAD submission stored its row")
    status, _, body = fetch(port, submission_target(p, "HEADONLY"))
    if status != 200 or body != b"OK\n":
        fail(f"the token of the HEAD submission was spent: {status} {body!r}")
    print("ok: a HEAD submission stores nothing and leaves its token unspent")

    # Connections over the cap per address are turned away; another
    # address is still served.
    held = [socket.create_connection(("127.0.0.1", port)) for _ in range(64)]
    try:
        answers, closed = exchange(port, get(AVAILABILITY), [False], 1)
        if [a[0] for a in answers] != [503] or not closed:
            fail(f"the 65th connection from one address was answered {[a[0] for a in answers]}")
        answers, _ = exchange(port, get(AVAILABILITY, b"Connection: close\r\n"), [False], 1, source="127.0.0.2")
        if [a[0] for a in answers] != [200]:
            fail("another address was not served while one was at its cap")
    finally:
        for s in held:
            s.close()
    print("ok: the 65th connection from one address gets 503, another address is served")

    # Replays being uploaded are held in memory: 64 at once at most, so a
    # crowd of slow uploads cannot grow the service without bound.
    upload_head = (b"POST /api/replays?p=x HTTP/1.1\r\nHost: scores.test\r\n"
                   b"Content-Type: application/x-kelpmoor-replay\r\nContent-Length: 200000\r\n\r\n")
    held = []
    try:
        for i in range(64):
            sock = socket.create_connection(("127.0.0.1", port), timeout=5, source_address=(f"127.0.0.{3 + i // 32}", 0))
            sock.sendall(upload_head + b"K" * 1000)
            held.append(sock)
        time.sleep(0.3)
        answers, closed = exchange(port, upload_head + b"K" * 1000, [False], 1, source="127.0.0.9")
        if [a[0] for a in answers] != [503] or not closed:
            fail(f"the 65th upload at once was answered {[a[0] for a in answers]}")
    finally:
        for sock in held:
            sock.close()
    time.sleep(0.3)
    small = b"POST /api/replays?p=x HTTP/1.1\r\nHost: scores.test\r\nContent-Type: application/x-kelpmoor-replay\r\n" \
            b"Content-Length: 3\r\nConnection: close\r\n\r\nabc"
    answers, _ = exchange(port, small, [False], 1, source="127.0.0.9")
    if [a[0] for a in answers] != [403]:
        fail(f"after the held uploads went, an upload was answered {[a[0] for a in answers]}")
    print("ok: 64 uploads held at once, the 65th gets 503, and the slots come back")

    # A commit held up by the database holds up nobody else: while another
    # process holds SQLite's write lock, a submission waits, and the
    # availability check and the table are answered at once.
    p = token(port)
    db = sqlite3.connect(service.db, isolation_level=None)
    db.execute("BEGIN EXCLUSIVE")
    late = {}
    waiting = threading.Thread(target=lambda: late.update(answer=fetch(port, submission_target(p, "LATE"))))
    waiting.start()
    time.sleep(0.3)
    for target in (AVAILABILITY, TABLE, b"/api/scores?limit=1"):
        start = time.monotonic()
        status = fetch(port, target)[0]
        took = time.monotonic() - start
        if status != 200 or took > 0.5:
            fail(f"while a commit waited, {target!r} was answered {status} in {took:.3f}s")
    if "answer" in late:
        fail(f"the submission was answered while the database was locked: {late['answer']!r}")
    db.execute("COMMIT")
    db.close()
    waiting.join(timeout=10)
    if late.get("answer", (0, 0, b""))[0:3:2] != (200, b"OK\n"):
        fail(f"the submission that waited for the lock was answered {late.get('answer')!r}")
    print("ok: while a commit waits for the database, other requests are answered at once")

    # The operators' paths answer on the admin address only.
    for path in (b"/healthz", b"/metrics"):
        if fetch(port, path)[0] != 404:
            fail(f"the public address answers {path!r}")
    status, _, body = fetch(service.admin, b"/healthz")
    if status != 200 or body != b"OK\n":
        fail(f"/healthz answered {status} {body!r}")
    # The /healthz connection is closed on our side; on a busy machine the
    # service may not have seen it close when /metrics is answered, and
    # would rightly count it still open. Asked again until it has.
    for _ in range(50):
        status, headers, body = fetch(service.admin, b"/metrics")
        text = body.decode()
        if re.search(r'^kelpmoor_scores_connections_open\{listener="admin"\} 1$', text, re.M):
            break
        time.sleep(0.05)
    for pattern in (r'^kelpmoor_scores_requests_total\{kind="submission",status="200"\} [1-9]',
                    r'^kelpmoor_scores_requests_total\{kind="other",status="431"\} [1-9]',
                    r'^kelpmoor_scores_request_duration_seconds_bucket\{kind="availability",le="\+Inf"\} [1-9]',
                    r'^kelpmoor_scores_connections_refused_total\{listener="public",reason="per_address"\} [1-9]',
                    r'^kelpmoor_scores_connections_open\{listener="admin"\} 1$',
                    r'^kelpmoor_scores_queue_depth\{queue="store"\} 0$'):
        if status != 200 or not re.search(pattern, text, re.M):
            fail(f"/metrics lacks {pattern}: {text[:2000]}")
    if not headers.get("content-type", "").startswith("text/plain; version=0.0.4"):
        fail(f"/metrics is {headers.get('content-type')}")
    print("ok: /healthz and /metrics on the admin address only")

    grown = service.memory_kib("VmHWM") - baseline
    print(f"memory: peak {baseline} KiB before the faults, {grown} KiB more after them")
    if grown > 64 * 1024:
        fail(f"the faults grew the service by {grown} KiB")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page's JSON API as a script uses it, and its guards: tg5740ctl serve --http against
the virtual instrument. Usage: web_api.py TG5740CTL TG5740-SIM"""
import json
import os
import subprocess
import sys

from web_support import TIMEOUT_S, Failure, Feed, Rig, wait_for, write_wav

SECURITY_HEADERS = ("Content-Security-Policy", "X-Frame-Options", "X-Content-Type-Options")


def check(condition, text):
    if not condition:
        raise Failure(text)


def feed_opens(rig, origin):
    """Whether a WebSocket handshake for the feed from `origin` stays open."""
    import socket
    with socket.create_connection((rig.host, rig.port), 30) as s:
        s.sendall(("GET /api/feed HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\nOrigin: %s\r\n\r\n"
                   % (rig.hostport, origin)).encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            piece = s.recv(4096)
            if not piece:
                return False
            answer += piece
        if b" 101 " not in answer.split(b"\r\n")[0]:
            return False
        # The first message is the state; a refused one is a close frame (opcode 8).
        rest = answer.split(b"\r\n\r\n", 1)[1]
        while len(rest) < 1:
            rest += s.recv(4096)
        return rest[0] & 0x0F == 1


def check_import(rig, ctl):
    """A waveform file read and fitted by the server as `memory import` does, sent nowhere."""
    path = os.path.join(rig.work, "two.wav")
    write_wav(path)
    with open(path, "rb") as f:
        data = f.read()
    octets = {"Content-Type": "application/octet-stream"}
    status, _, body = rig.request("POST", "/api/memory/4k/import?channel=2&resample=linear&scale=raw",
                                  data, octets)
    answer = json.loads(body)
    check(status == 200, "import: %d %s" % (status, body[:300]))
    check(answer["format"].startswith("WAV") and len(answer["channels"]) == 2 and
          answer["channel"] == 2 and answer["samples"] == 480 and answer["rate"] == 48000,
          "what was found: %s" % {k: v for k, v in answer.items() if k != "points"})
    csv = os.path.join(rig.work, "two.csv")
    subprocess.run([ctl, "memory", "import", path, "4k", "--channel", "2", "--resample", "linear",
                    "--scale", "raw", "-o", csv, "--quiet"], check=True, env=rig.env)
    with open(csv) as f:
        expected = [int(line.split(",")[1]) for line in f.read().splitlines()[1:]]
    check(answer["points"] == expected, "the page's fit differs from memory import's")
    # The 16K memory, the first channel by default, peak to +-2047.
    status, _, body = rig.request("POST", "/api/memory/16k/import", data, octets)
    points = json.loads(body)["points"]
    check(status == 200 and len(points) == 16384 and max(map(abs, points)) == 2047, body[:200])
    # A file beyond the 1 MiB of other requests but within the reader's bound is read: a CSV
    # of 300000 samples, about 2 MiB.
    big = "".join("%d\n" % (i % 2000 - 1000) for i in range(300000)).encode()
    status, _, body = rig.request("POST", "/api/memory/4k/import?resample=none&scale=raw", big,
                                  octets)
    check(status == 200 and json.loads(body)["samples"] == 300000, "a 2 MiB file: %d" % status)
    check(json.loads(body)["points"][:3] == [-1000, -999, -998], body[:200])
    status, _, _ = rig.request("POST", "/api/memory/4k/import", b"1\n" * ((16 << 20) // 2 + 40000),
                               octets)
    check(status == 413, "a file beyond 16 MiB got %d" % status)
    # Only two files beyond 1 MiB arrive at once: a third is turned away, so that the memory
    # held stays bounded whatever the number of connections.
    import socket
    size = 3 << 20
    connections = [socket.create_connection((rig.host, rig.port), 30) for _ in range(3)]
    try:
        for s in connections:
            s.sendall(("POST /api/memory/4k/import HTTP/1.1\r\nHost: %s\r\nContent-Type: "
                       "application/octet-stream\r\nContent-Length: %d\r\n\r\n"
                       % (rig.hostport, size)).encode())
        for s in connections:
            try:
                s.sendall(b"1\n" * (size // 2))
            except OSError:
                pass  # the one turned away may be closed before all of it is sent
        answers = []
        for s in connections:
            try:
                answers.append(s.recv(200).split(b"\r\n")[0].split(b" ")[1])
            except OSError:
                answers.append(b"reset")  # turned away before its answer could be read
    finally:
        for s in connections:
            s.close()
    check(answers[:2] == [b"200", b"200"] and answers[2] in (b"503", b"reset"), str(answers))
    return data


def check_feed_rate(rig):
    """Many changes from another client: a page gets at most four messages a second, the
    last state among them."""
    feed = Feed(rig)
    try:
        wait_for("the feed's first state", lambda: feed.messages)
        values = [1000 + 10 * i for i in range(60)]
        check(rig.scpi(*["FREQ %d" % v for v in values], "*OPC?") == ["1"], "the SCPI changes")
        wait_for("the last frequency on the feed", lambda: feed.messages[-1][1].get(
            "state", {}).get("frequency") == values[-1])
        times = [t for t, _ in feed.messages]
        # Five messages span a second at least (less a little for the network's jitter).
        dense = [times[i + 4] - times[i] for i in range(len(times) - 4)
                 if times[i + 4] - times[i] < 0.9]
        check(not dense, "five messages within %.3f s" % min(dense or [0]))
        check(len(times) < len(values), "%d messages for %d changes" % (len(times), len(values)))
        check(rig.got_frequency(values[-1]), "the last change at the instrument")
    finally:
        feed.close()


def check_stop_during_send(ctl, sim):
    """SIGTERM while the page's memory send runs: the send stops after its point with the end
    command, its request is answered, and only then is the instrument handed back."""
    import signal
    import threading
    rig = Rig(ctl, sim)
    try:
        answer = {}

        def send():
            answer["status"], answer["body"] = rig.json("POST", "/api/memory/16k",
                                                        [i % 2000 for i in range(16384)])
        sender = threading.Thread(target=send)
        sender.start()
        wait_for("the send under way", lambda: sum(
            line.startswith("arp16:") for line in rig.log_lines()) > 20)
        rig.server.send_signal(signal.SIGTERM)
        sender.join(TIMEOUT_S)
        check(rig.server.wait(TIMEOUT_S) == 0, "the server's status after SIGTERM")
        errors = rig.server.stderr.read()
        check("lost" not in errors and "server ended" in errors, errors)
        check(answer.get("status") == 409 and "stopped" in answer["body"].get("error", ""),
              "the stopped send's answer: %s" % answer)
        lines = rig.log_lines()
        after = lines[lines.index("arc16"):]
        check(after[-2:] == ["are", "RM0"], "the stopped send ended with %s" % after[-3:])
        print("web_api: a stop during a send ends it, answers it, then goes local")
    finally:
        rig.stop()


def main(ctl, sim):
    rig = Rig(ctl, sim)
    try:
        # The state with the identity, and the headers every answer carries.
        status, headers, body = rig.request("GET", "/api/state")
        answer = json.loads(body)
        check(status == 200 and answer["identity"]["answering"], "GET /api/state: %s" % body)
        check("frequency" in answer["state"] and answer["identity"]["unit"], body)
        for header in SECURITY_HEADERS:
            check(header in headers, "no %s header" % header)
        check("frame-ancestors 'none'" in headers["Content-Security-Policy"], str(headers))

        # A partial state, applied as set --json applies it: the held value and the reason.
        status, answer = rig.json("POST", "/api/state", {"frequency": "2.5kHz", "depth": 250})
        check(status == 200 and answer["state"]["frequency"] == 2500, str(answer))
        wait_for("frq:2500 at the instrument", lambda: rig.got_frequency(2500))
        check(any(line.startswith("depth") for line in answer["changes"] + answer["kept"]),
              str(answer))

        # Bad requests change nothing and say why, in the status and the body.
        rig_lines = len(rig.log_lines())
        cases = [
            ("unknown name", "POST", "/api/state", '{"colour": "red"}',
             {"Content-Type": "application/json"}, 400),
            ("not JSON", "POST", "/api/state", "{frequency",
             {"Content-Type": "application/json"}, 400),
            ("a form's type", "POST", "/api/state", "frequency=5",
             {"Content-Type": "application/x-www-form-urlencoded"}, 415),
            ("another origin", "POST", "/api/state", '{"frequency": 5}',
             {"Content-Type": "application/json", "Origin": "http://evil.example"}, 403),
            ("from another site", "GET", "/api/state", None, {"Sec-Fetch-Site": "cross-site"}, 403),
            ("a change by GET", "GET", "/api/cancel", None, {}, 405),
            ("too few points", "POST", "/api/memory/4k", "[1, 2, 3]",
             {"Content-Type": "application/json"}, 400),
            ("a point not a number", "POST", "/api/memory/4k", json.dumps([0.5] * 4096),
             {"Content-Type": "application/json"}, 400),
            ("a CSV short of the memory", "POST", "/api/memory/4k", "address,value\n0,1\n",
             {"Content-Type": "text/csv"}, 400),
            ("no such route", "GET", "/api/nothing", None, {}, 404),
            ("a file not known", "POST", "/api/memory/4k/import", b"\x00\x01garbage\xff",
             {"Content-Type": "application/octet-stream"}, 422),
            ("a NaN sample", "POST", "/api/memory/4k/import", "1\n2\nnan\n",
             {"Content-Type": "application/octet-stream"}, 422),
            ("no such channel", "POST", "/api/memory/4k/import?channel=3", "1,2\n3,4\n",
             {"Content-Type": "application/octet-stream"}, 422),
            ("a resampling not known", "POST", "/api/memory/4k/import?resample=cubic", "1\n",
             {"Content-Type": "application/octet-stream"}, 400),
            ("a scale of 0", "POST", "/api/memory/4k/import?scale=0", "1\n",
             {"Content-Type": "application/octet-stream"}, 400),
            ("a file as a form", "POST", "/api/memory/4k/import", "1\n",
             {"Content-Type": "multipart/form-data; boundary=x"}, 415),
            ("an import from another origin", "POST", "/api/memory/4k/import", "1\n",
             {"Content-Type": "application/octet-stream", "Origin": "http://evil.example"}, 403),
        ]
        for what, method, path, body, headers, expected in cases:
            status, _, answer = rig.request(method, path, body, headers)
            check(status == expected, "%s: %d, not %d (%s)" % (what, status, expected, answer))
            check(json.loads(answer)["error"], "%s: no reason given" % what)
        # A name pointed at 127.0.0.1 by another site (DNS rebinding) is not this server.
        status, _, _ = rig.request("GET", "/api/state", host="evil.example:%d" % rig.port)
        check(status == 403, "a foreign Host got %d" % status)
        # The change feed opens for the page's own origin only.
        for origin, opens in (("http://%s" % rig.hostport, True), ("http://evil.example", False)):
            check(feed_opens(rig, origin) == opens, "the feed from %s: %s" % (origin, not opens))
        # A body beyond the bound closes the connection with 413 before it is parsed.
        status, _, _ = rig.request("POST", "/api/state", b"x" * (2 << 20),
                                   {"Content-Type": "application/json"})
        check(status == 413, "a 2 MiB body got %d" % status)
        check(len(rig.log_lines()) == rig_lines, "a refused request reached the instrument")

        # A CSV checked without being sent, then sent as JSON; the instrument got every point.
        csv = "address,value\n" + "".join("%d,%d\n" % (a, (a * 7) % 4000 - 2000)
                                          for a in range(4096))
        status, _, body = rig.request("POST", "/api/memory/4k?check=1", csv,
                                      {"Content-Type": "text/csv"})
        points = json.loads(body)["points"]
        check(status == 200 and len(points) == 4096 and points[5] == 35 - 2000, body[:200])
        check(not rig.log_has("arc4"), "a checked memory was sent")
        status, answer = rig.json("POST", "/api/memory/4k", {"points": points})
        check(status == 200 and answer["sent"] == 4096, str(answer))
        sent = rig.memory("arp4")
        check([sent.get(a) for a in range(4096)] == points, "the instrument's memory differs")
        status, _, body = rig.request("GET", "/api/memory/4k?format=csv")
        check(status == 200 and body.decode().splitlines()[1:] ==
              ["%d,%d" % (a, v) for a, v in enumerate(points)], body[:200])
        lines = len(rig.log_lines())
        check_import(rig, ctl)
        check(len(rig.log_lines()) == lines, "an import reached the instrument")
        check_feed_rate(rig)
        print("web_api: state, errors, guards, the 4K memory, imports and the feed's rate")
    finally:
        rig.stop()

    # Beyond loopback a change needs the token the server printed; reading does not.
    rig = Rig(ctl, sim, ["--listen", "127.0.0.2"])
    try:
        check(rig.token and rig.host == "127.0.0.2", "no token printed: %s" % rig.start_lines)
        status, _ = rig.json("GET", "/api/state")
        check(status == 200, "reading needed a token")
        for token in (None, "0" * len(rig.token), rig.token[:-1]):
            headers = {"X-TG5740-Token": token} if token else {}
            status, answer = rig.json("POST", "/api/state", {"frequency": 4321}, headers)
            check(status == 401 and answer["error"], "token %s: %d (%s)" % (token, status, answer))
        status, answer = rig.json("POST", "/api/state", {"frequency": 4321},
                                  {"X-TG5740-Token": rig.token})
        check(status == 200 and answer["state"]["frequency"] == 4321, str(answer))
        check(rig.numbers_sent("frq").count(4321) == 1, "refused changes were sent")
        status, _ = rig.json("POST", "/api/cancel", {})
        check(status == 401, "a cancel without the token: %d" % status)
        status, _ = rig.json("POST", "/api/cancel", {}, {"X-TG5740-Token": rig.token})
        check(status == 200, "a cancel with the token: %d" % status)
        # An import only reads the file: it needs no token.
        status, _, body = rig.request("POST", "/api/memory/4k/import", "1\n-1\n",
                                      {"Content-Type": "application/octet-stream"})
        check(status == 200 and len(json.loads(body)["points"]) == 4096, "import: %d" % status)
        print("web_api: the token guards changes beyond loopback")
    finally:
        rig.stop()


if __name__ == "__main__":
    try:
        main(sys.argv[1], sys.argv[2])
        check_stop_during_send(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print("web_api: FAIL: %s" % failure, file=sys.stderr)
        sys.exit(1)

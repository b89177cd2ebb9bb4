# SPDX-License-Identifier: MIT
"""The virtual instrument, `tg5740ctl serve --http` and a headless Chromium for the page's
tests: each in its own temporary folder, on a free port the server picks itself."""
import http.client
import json
import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import wave

TIMEOUT_S = 60  # for each awaited condition: a loaded machine starts slowly


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=TIMEOUT_S):
    """Polls until `condition()` is true (and returns it), fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("no %s after %d s" % (what, timeout))
        time.sleep(0.05)


class Rig:
    """One instrument and one server on it; stop() ends both."""

    def __init__(self, ctl, sim, serve_args=(), sim_args=()):
        self.work = tempfile.mkdtemp(prefix="tg5740-web.")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.link = os.path.join(self.work, "com1")
        self.log = os.path.join(self.work, "sim.log")
        self.sim = subprocess.Popen([sim, "--link", self.link, "--log", self.log, *sim_args],
                                    stdout=subprocess.PIPE, text=True)
        self.sim.stdout.readline()  # the device, once the instrument is ready
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.home)
        self.env = env
        self.server = subprocess.Popen(
            [ctl, "serve", "--http", "0", "--tcp-port", "0", "--device", self.link, *serve_args],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.start_lines = []
        line = ""
        while "serving" not in line:
            line = self.server.stdout.readline()
            if not line:
                raise Failure("the server did not start: " + self.server.stderr.read())
            self.start_lines.append(line)
        match = re.search(r"http://([^/]+)/", line)
        self.hostport = match.group(1)
        scpi = re.search(r"SCPI on ([^,\s]+)", line).group(1)
        self.scpi_host, self.scpi_port = scpi.rsplit(":", 1)
        self.scpi_port = int(self.scpi_port)
        self.url = "http://%s/" % self.hostport
        self.host, self.port = self.hostport.rsplit(":", 1)
        self.port = int(self.port)
        self.token = None
        for earlier in self.start_lines:
            token = re.search(r"need the token (\S+)", earlier)
            if token:
                self.token = token.group(1)

    def scpi(self, *lines):
        """Lines to the SCPI socket, one at a time; the reply to each one ending in "?"."""
        import socket
        replies = []
        with socket.create_connection((self.scpi_host, self.scpi_port), TIMEOUT_S) as s:
            stream = s.makefile("rw", newline="\n")
            for line in lines:
                stream.write(line + "\n")
                stream.flush()
                if line.endswith("?"):
                    replies.append(stream.readline().rstrip("\n"))
        return replies

    def log_lines(self):
        try:
            with open(self.log, encoding="latin-1") as f:
                return [line.rstrip("\n").split("] ", 1)[-1] for line in f]
        except FileNotFoundError:
            return []

    def log_has(self, text):
        return any(text in line for line in self.log_lines())

    def numbers_sent(self, prefix):
        """The numbers of the commands "PREFIX:NUMBER" the instrument got, in order."""
        numbers = []
        for line in self.log_lines():
            m = re.fullmatch(re.escape(prefix) + r":([-+0-9.eE]+)", line.strip())
            if m:
                numbers.append(float(m.group(1)))
        return numbers

    def got_frequency(self, hz):
        return hz in self.numbers_sent("frq")

    def memory(self, prefix):
        """The points the instrument was sent, by address, from its log ("arp4:17=-5")."""
        points = {}
        for line in self.log_lines():
            m = re.fullmatch(re.escape(prefix) + r":(\d+)=(-?\d+)", line.strip())
            if m:
                points[int(m.group(1))] = int(m.group(2))
        return points

    def request(self, method, path, body=None, headers=None, host=None):
        """One HTTP request of a script: the status, the headers and the body."""
        connection = http.client.HTTPConnection(self.host, self.port, timeout=TIMEOUT_S)
        try:
            connection.putrequest(method, path, skip_host=True)
            connection.putheader("Host", host or self.hostport)
            for key, value in (headers or {}).items():
                connection.putheader(key, value)
            data = body.encode() if isinstance(body, str) else body
            if data is not None:
                connection.putheader("Content-Length", str(len(data)))
            connection.endheaders(data)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def json(self, method, path, document=None, headers=None):
        all_headers = {"Content-Type": "application/json"}
        all_headers.update(headers or {})
        status, _, body = self.request(method, path,
                                       None if document is None else json.dumps(document),
                                       all_headers)
        return status, json.loads(body or b"{}")

    def stop(self):
        for process in (self.server, self.sim):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(TIMEOUT_S)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def write_wav(path, frames=480, rate=48000):
    """A stereo 16-bit WAV: a sine on the left, a ramp on the right."""
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<hh", round(20000 * math.sin(2 * math.pi * i / frames)),
                                           -16000 + 32000 * i // frames) for i in range(frames)))


class Feed:
    """The change feed as a page gets it, read in a thread of its own: each message with the
    time it came (a WebSocket client of a few lines: the server's frames are not masked)."""

    def __init__(self, rig):
        import socket
        import threading
        self.messages = []  # (monotonic time, the message)
        self.socket = socket.create_connection((rig.host, rig.port), TIMEOUT_S)
        self.socket.sendall(("GET /api/feed HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                             "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                             "Sec-WebSocket-Version: 13\r\nOrigin: http://%s\r\n\r\n"
                             % (rig.hostport, rig.hostport)).encode())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            self.buffer += self._receive()
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise Failure("the feed was refused: %r" % head)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _receive(self):
        piece = self.socket.recv(65536)
        if not piece:
            raise EOFError
        return piece

    def _take(self, count):
        while len(self.buffer) < count:
            self.buffer += self._receive()
        taken, self.buffer = self.buffer[:count], self.buffer[count:]
        return taken

    def _read(self):
        try:
            while True:
                first, second = self._take(2)
                length = second & 0x7F
                if length == 126:
                    length = int.from_bytes(self._take(2), "big")
                elif length == 127:
                    length = int.from_bytes(self._take(8), "big")
                payload = self._take(length)
                if first & 0x0F == 1:
                    self.messages.append((time.monotonic(), json.loads(payload)))
                elif first & 0x0F == 8:
                    return
        except (EOFError, OSError):
            return

    def close(self):
        self.socket.close()


def browser(width=1280, height=1000):
    """A headless Chromium through its driver, with a profile of its own."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=%d,%d" % (width, height), "--no-first-run",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix="tg5740-chromium.")):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

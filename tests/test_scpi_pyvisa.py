#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""tg5740ctl serve end to end: the real PyVISA client (pyvisa-py) against the server, which
drives the virtual instrument over a pseudo-terminal.

Usage: test_scpi_pyvisa.py TG5740_SIM TG5740CTL README.md
"""
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import pyvisa

SIM, CTL, README = sys.argv[1], sys.argv[2], sys.argv[3]
BOUND = 30.0  # seconds any awaited condition may take


def wait_for(condition, what, bound=BOUND):
    end = time.monotonic() + bound
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


class Sim:
    def __init__(self, folder, extra=()):
        self.link = os.path.join(folder, "com2")
        self.log = os.path.join(folder, "sim.log")
        self.extra = list(extra)
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([SIM, "--link", self.link, "--log", self.log] + self.extra,
                                     stdout=subprocess.PIPE, text=True)
        self.proc.stdout.readline()  # the device line comes once the link is in place

    def stop(self, kill=False):
        if self.proc and self.proc.poll() is None:
            self.proc.kill() if kill else self.proc.terminate()
            self.proc.wait(BOUND)

    def lines(self):
        try:
            with open(self.log, encoding="latin-1") as f:
                return [l.split("] ", 1)[1].strip() for l in f if "] " in l]
        except FileNotFoundError:
            return []


class Server:
    def __init__(self, folder, device, args=()):
        env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder)
        self.proc = subprocess.Popen(
            [CTL, "--device", device, "--baud", "115200", "serve", "--tcp-port", "0"] +
            list(args),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        self.start_line = self.proc.stdout.readline()
        m = re.search(r"SCPI on (\S+):(\d+)", self.start_line)
        if not m:
            raise AssertionError("no start line: %r %r" % (self.start_line,
                                                           self.proc.stderr.read()))
        self.host, self.port = m.group(1).strip("[]"), int(m.group(2))

    def resource(self, rm, timeout_ms=20000):
        r = rm.open_resource("TCPIP::%s::%d::SOCKET" % (self.host, self.port),
                             read_termination="\n", write_termination="\n")
        r.timeout = timeout_ms
        return r

    def raw(self):
        return socket.create_connection((self.host, self.port), timeout=BOUND)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            out, err = self.proc.communicate(timeout=BOUND)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
        return self.proc.returncode, err


def errors(inst):
    """Every entry of the error queue, up to 0,"No error"."""
    found = []
    while True:
        e = inst.query("SYST:ERR?")
        if e.startswith("0,"):
            return found
        found.append(e)


def new_lines(sim, before, count):
    return wait_for(lambda: sim.lines()[before:] if len(sim.lines()) >= before + count else None,
                    "%d line(s) at the instrument" % count)


class ScpiTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.sim = Sim(self.folder.name)
        self.sim.start()
        self.server = Server(self.folder.name, self.sim.link)
        self.rm = pyvisa.ResourceManager("@py")
        self.inst = self.server.resource(self.rm)

    def tearDown(self):
        try:
            self.inst.close()
        except Exception:
            pass
        self.rm.close()
        self.server.stop()
        self.sim.stop()
        self.folder.cleanup()

    def test_identity_and_common_commands(self):
        # Without --fast-reads the line says reads keep the pause.
        self.assertIn(" baud, fast reads off, SCPI on 127.0.0.1:", self.server.start_line)
        self.assertIn("TG5740", self.server.start_line)
        idn = self.inst.query("*IDN?").split(",")
        self.assertEqual(len(idn), 4)
        self.assertTrue(idn[1].startswith("TG5740"), idn)
        self.assertEqual(idn[2], "0")
        self.assertTrue(idn[3].startswith("V"), idn)  # the firmware, without the unit
        self.assertEqual(self.inst.query("SYST:VERS?"), "1999.0")
        self.assertEqual(self.inst.query("*OPC?"), "1")
        self.assertEqual(self.inst.query('SYST:ERR?'), '0,"No error"')
        self.inst.write("BOGUS:HEADER 1")
        self.assertEqual(int(self.inst.query("*STB?")) & 4, 4)
        self.assertEqual(int(self.inst.query("*ESR?")) & 32, 32)
        self.assertEqual(self.inst.query("*ESR?"), "0")  # cleared by reading
        self.inst.write("*CLS")
        self.assertEqual(self.inst.query("SYST:ERR:COUNT?"), "0")
        # Overflow: the oldest entries stay, the last says that some were lost.
        for _ in range(40):
            self.inst.write("NOPE")
        queue = errors(self.inst)
        self.assertEqual(len(queue), 32)
        self.assertTrue(queue[0].startswith("-113,"), queue[0])
        self.assertTrue(queue[-1].startswith("-350,"), queue[-1])

    def test_each_header_set_queried_and_sent(self):
        # header, value, the query's answer, a line that reaches the instrument
        cases = [
            ("FREQ", "2.5kHz", "2500", "frq:00002500.0000"),
            ("SOUR:FREQ:CW", "1234.5", "1234.5", "frq:00001234.5000"),
            ("VOLT:UNIT", "VRMS", "VRMS", "vrms"),
            ("VOLT:UNIT", "VPP", "VPP", "vpp"),
            ("VOLT", "500mV", "0.5", "amp:0.5000"),
            ("VOLT:OFFS", "0.1", "0.1", "ofs:0.1000"),
            ("VOLT:OFFS", "0", "0", "ofs:0"),
            ("FUNC", "SQU", "SQU", "sqr"),
            ("function:shape", "triangle", "TRI", "tri"),
            ("FUNC", "ARB4K", "ARB4K", "arb4"),
            ("FUNC", "ARB16K", "ARB16K", "arb16"),
            ("FUNC", "NOIS", "NOIS", "noise"),
            ("FUNC", "PINK", "PINK", "pink"),
            ("FUNC", "SIN", "SIN", "sin"),
            ("OUTP", "ON", "1", "OT1"),
            ("OUTPUT:STATE", "0", "0", "OT0"),
            ("AM:DEPT", "30", "30", None),
            ("AM:STAT", "ON", "1", "ami:30"),
            ("AM:SOUR", "EXT", "EXT", "amx:30"),
            ("AM:STAT", "OFF", "0", "am0"),
            ("FSK:CARR", "2kHz", "2000", None),
            ("FSK:FREQ", "3kHz", "3000", None),
            ("FSK:STAT", "ON", "1", "fk1:00003000.0000"),
            ("FSK:STAT", "OFF", "0", "fsk0"),
            ("PSK:PHAS0", "45", "45", None),
            ("PSK:PHASE1", "270", "270", None),
            ("PSK:STAT", "1", "1", "ph1:270.0"),
            ("PSK:STAT", "0", "0", "psk0"),
            ("FREQ:STAR", "100", "100", None),
            ("FREQ:STOP", "10kHz", "10000", None),
            ("SWE:TIME", "2", "2", None),
            ("SWE:SPAC", "LOG", "LOG", None),
            ("SWE:STAT", "ON", "1", "log"),
            ("SWE:STAT", "OFF", "0", "SW0"),
            ("MODE", "TPOS", "TPOS", "trm+"),
            ("MODE", "FREE", "FREE", "ctm"),
            ("ROSC:SOUR", "EXT", "EXT", "rfx"),
            ("ROSC:SOUR", "INT", "INT", "rfi"),
        ]
        for header, value, answer, sent in cases:
            with self.subTest(header=header, value=value):
                before = len(self.sim.lines())
                self.inst.write("%s %s" % (header, value))
                reply = self.inst.query(header + "?")
                if re.match(r"^[-\d.]+$", answer):
                    self.assertAlmostEqual(float(reply), float(answer), places=6)
                else:
                    self.assertEqual(reply, answer)
                self.assertEqual(errors(self.inst), [])
                if sent:
                    wait_for(lambda: sent in self.sim.lines()[before:],
                             "%s at the instrument" % sent)

    def test_a_frequency_step_sends_one_command(self):
        self.inst.query("*OPC?")
        before = len(self.sim.lines())
        self.inst.write("FREQ 4321")
        self.assertEqual(self.inst.query("*OPC?"), "1")
        self.inst.write(":FREQ 4322;:VOLT 2")
        self.inst.query("*OPC?")
        got = new_lines(self.sim, before, 5)
        self.assertEqual(got[0], "frq:00004321.0000")
        self.assertEqual(got[1], "frq:00004322.0000")
        self.assertTrue(all(l.startswith(("amp:", "ofs:", "vpp")) for l in got[2:]), got)

    def test_forms_units_and_compound_headers(self):
        self.inst.write(":SOURCE:FREQUENCY:CW 1.5MHZ")
        self.assertEqual(float(self.inst.query("freq?")), 1.5e6)
        self.inst.write("FREQ MIN")
        self.assertEqual(float(self.inst.query("FREQ?")), 0.0001)
        self.assertEqual(float(self.inst.query("FREQ? MAX")), 15e6)
        self.inst.write("FREQ:STAR 1kHz;STOP 2kHz")  # STOP goes on from FREQ:
        self.assertEqual(self.inst.query("FREQ:STAR?;STOP?"), "1000;2000")
        self.inst.write("VOLT 1VRMS")
        self.assertEqual(self.inst.query("VOLT:UNIT?"), "VRMS")
        self.assertEqual(float(self.inst.query("VOLT?")), 1.0)
        self.assertEqual(errors(self.inst), [])

    def test_held_values_and_bad_commands(self):
        before = len(self.sim.lines())
        cases = [
            ("FREQ 99MHz", "-222,", True),  # held to the limit and sent
            ("AM:DEPTH 150", "-222,", True),
            ("PSK:PHAS0 400", "-222,", False),  # its hint's degree sign reaches PyVISA as ASCII
            ("FROB 1", "-113,", False),
            ("FUNC WOBBLE", "-224,", False),
            ("FREQ abc", "-104,", False),
            ("FREQ 5 parsecs", "-131,", False),
            ("FREQ 5V", "-131,", False),
            ("OUTP maybe", "-224,", False),
            ("FREQ", "-109,", False),
            ("FREQ 1,2", "-108,", False),
        ]
        for line, code, _ in cases:
            with self.subTest(line=line):
                self.inst.write(line)
                queue = errors(self.inst)
                self.assertEqual(len(queue), 1, queue)
                self.assertTrue(queue[0].startswith(code), queue)
        self.assertEqual(float(self.inst.query("FREQ?")), 15e6)
        self.inst.query("*OPC?")
        sent = self.sim.lines()[before:]
        self.assertIn("frq:15000000.0000", sent)
        # Nothing reached the instrument for the commands that failed.
        self.assertEqual([l for l in sent if l.startswith(("frq:", "ami", "amx"))],
                         ["frq:15000000.0000"], sent)

    def test_state_document(self):
        self.inst.write("FREQ 777;FUNC SQU")
        import json
        state = json.loads(self.inst.query("SYST:STAT?"))
        self.assertEqual(state["frequency"], 777)
        self.assertEqual(state["waveform"], "square")

    def test_4k_memory_ascii_and_block(self):
        self.inst.timeout = 120000  # a memory read asks each point in turn
        points = [((i * 7) % 4095) - 2047 for i in range(4096)]
        self.inst.write("DATA:ARB4K " + ",".join(map(str, points)))
        self.assertEqual(errors(self.inst), [])
        self.assertEqual(list(map(int, self.inst.query("DATA:ARB4K?").split(","))), points)
        # A block, little-endian as PyVISA sends it by default, read back as a block.
        points2 = [2047 - ((i * 3) % 4095) for i in range(4096)]
        self.inst.write("FORM:BORD SWAP")
        self.inst.write_binary_values("DATA:ARB4K ", points2, datatype="h")
        self.assertEqual(errors(self.inst), [])
        self.inst.write("FORM:DATA INT,16")
        got = self.inst.query_binary_values("DATA:ARB4K?", datatype="h", container=list)
        self.assertEqual(got, points2)
        # The instrument got every point.
        self.assertIn("arp4:4095=%d" % points2[4095], self.sim.lines())
        # Held values, each run one entry; a wrong count sends nothing.
        held = list(points)
        held[10:13] = [3000, 3000, 3000]
        held[20] = -5000
        self.inst.write("FORM:DATA ASC")
        self.inst.write("DATA:ARB4K " + ",".join(map(str, held)))
        queue = errors(self.inst)
        self.assertEqual(len(queue), 2, queue)
        self.assertIn("10..12", queue[0])
        before = len(self.sim.lines())
        self.inst.write("DATA:ARB4K 1,2,3")
        queue = errors(self.inst)
        self.assertTrue(queue and queue[0].startswith("-224,"), queue)
        self.inst.query("*OPC?")
        self.assertFalse([l for l in self.sim.lines()[before:] if l.startswith("arp4")])

    def test_readme_example_runs(self):
        with open(README, encoding="utf-8") as f:
            text = f.read()
        example = text.split("From Python with PyVISA", 1)[1].split("```python\n", 1)[1]
        example = example.split("```", 1)[0]
        self.assertIn("TCPIP::localhost::5025::SOCKET", example)
        example = example.replace("localhost::5025", "%s::%d" % (self.server.host,
                                                                 self.server.port))
        scope = {}
        exec(compile(example, "README.md", "exec"), scope)
        self.assertEqual(scope["points"], [int(2047 * (i % 64) / 63) for i in range(4096)])
        self.assertEqual(float(self.inst.query("FREQ?")), 1900)

    def test_two_clients_interleave(self):
        other = self.server.resource(self.rm)
        try:
            for i in range(20):
                self.inst.write("FREQ %d" % (1000 + i))
                other.write("FSK:CARR %d" % (5000 + i))
                self.assertEqual(float(other.query("FREQ?")), 1000 + i)
                self.assertEqual(float(self.inst.query("FSK:CARR?")), 5000 + i)
            # Each connection has its own error queue.
            other.write("NOPE")
            self.assertEqual(errors(self.inst), [])
            self.assertEqual(len(errors(other)), 1)
        finally:
            other.close()

    def test_hostile_clients(self):
        # Half a line holds no one up.
        half = self.server.raw()
        half.sendall(b"FREQ 12")
        self.assertEqual(self.inst.query("*OPC?"), "1")
        # A block that never completes: the others go on, and nothing of it is sent.
        before = len(self.sim.lines())
        stuck = self.server.raw()
        stuck.sendall(b"DATA:ARB4K #48192" + b"\x00\x01" * 100)
        self.assertEqual(self.inst.query("*OPC?"), "1")
        stuck.close()  # vanishes mid-block
        # Binary garbage gets errors, not a crash.
        garbage = self.server.raw()
        garbage.sendall(bytes(range(256)) * 4 + b"\n*OPC?\n")
        data = b""
        while not data.endswith(b"1\n"):
            chunk = garbage.recv(4096)
            self.assertTrue(chunk, "closed on garbage")
            data += chunk
        garbage.close()
        # A line longer than a 16K block needs closes that connection.
        long_line = self.server.raw()
        try:
            long_line.sendall(b"FREQ " + b"1" * (400 * 1024))
        except OSError:
            pass
        long_line.settimeout(BOUND)
        try:
            self.assertEqual(long_line.recv(100), b"")
        except ConnectionResetError:
            pass
        long_line.close()
        # A flood of queries whose answers are never read.
        flood = self.server.raw()
        flood.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        try:
            for _ in range(200):
                flood.sendall(b"SYST:VERS?;" * 400 + b"SYST:VERS?\n")
        except OSError:
            pass
        self.assertEqual(self.inst.query("*IDN?").split(",")[2], "0")
        flood.close()
        half.close()
        self.assertEqual(self.inst.query("*OPC?"), "1")
        self.assertFalse([l for l in self.sim.lines()[before:] if l.startswith("arp4")])
        self.assertIsNone(self.server.proc.poll())

    def test_sigterm_during_16k_upload(self):
        self.inst.write_binary_values("DATA:ARB16K ", [100] * 16384, datatype="h",
                                      is_big_endian=True)
        wait_for(lambda: any(l.startswith("arp16:") for l in self.sim.lines()),
                 "the upload to start")
        status, err = self.server.stop()
        self.assertEqual(status, 0, err)
        lines = self.sim.lines()
        self.assertEqual(lines[-1].lower(), "rm0", lines[-5:])
        sent = [l for l in lines if l.startswith("arp16:")]
        self.assertLess(len(sent), 16385)  # stopped after its point, not run to the end
        self.assertIn("handed back to local control", err)
        with self.assertRaises(OSError):
            self.server.raw()


def closed_by_server(sock):
    sock.settimeout(BOUND)
    try:
        return sock.recv(100) == b""
    except ConnectionResetError:
        return True


class ListenOptionsTest(unittest.TestCase):
    def serve(self, folder, args):
        sim = Sim(folder)
        sim.start()
        self.addCleanup(sim.stop)
        server = Server(folder, sim.link, args)
        self.addCleanup(server.stop)
        return server

    def test_exclusive_takes_one_connection(self):
        with tempfile.TemporaryDirectory() as folder:
            server = self.serve(folder, ["--exclusive"])
            first = server.raw()
            first.sendall(b"*OPC?\n")
            self.assertEqual(first.recv(10), b"1\n")
            second = server.raw()
            self.assertTrue(closed_by_server(second))
            first.close()
            third = wait_for(lambda: self.answering(server), "a connection after the first")
            third.close()

    @staticmethod
    def answering(server):
        s = server.raw()
        try:
            s.sendall(b"*OPC?\n")
            if s.recv(10) == b"1\n":
                return s
        except OSError:
            pass
        s.close()
        return None

    def test_listen_warns_and_allow_limits(self):
        with tempfile.TemporaryDirectory() as folder:
            open_server = self.serve(folder, ["--listen", "0.0.0.0"])
            self.assertIn("any host on the network may drive the generator",
                          open_server.start_line)
            open_server.stop()
        with tempfile.TemporaryDirectory() as folder:
            limited = self.serve(folder, ["--listen", "127.0.0.1", "--allow", "10.0.0.0/8"])
            self.assertNotIn("warning", limited.start_line)
            self.assertTrue(closed_by_server(limited.raw()))
        with tempfile.TemporaryDirectory() as folder:
            allowed = self.serve(folder, ["--listen", "127.0.0.1", "--allow", "127.0.0.0/8"])
            self.assertTrue(self.answering(allowed))


class SerialLossTest(unittest.TestCase):
    def test_lost_and_found_again(self):
        with tempfile.TemporaryDirectory() as folder:
            sim = Sim(folder)
            sim.start()
            server = Server(folder, sim.link)
            rm = pyvisa.ResourceManager("@py")
            inst = server.resource(rm)
            try:
                inst.write("FREQ 1000")
                sim.stop(kill=True)
                inst.write("FREQ 2000")
                queue = errors(inst)
                self.assertTrue(queue and re.match(r"^-24\d,", queue[0]), queue)
                sim.start()

                def answers():
                    inst.write("FREQ 3000")
                    return not errors(inst)
                wait_for(answers, "the instrument found again")
                self.assertEqual(float(inst.query("FREQ?")), 3000)
                wait_for(lambda: "frq:00003000.0000" in sim.lines(), "the frequency sent")
            finally:
                inst.close()
                rm.close()
                status, err = server.stop()
                sim.stop()
            self.assertEqual(status, 0)
            self.assertIn("instrument lost", err)
            self.assertIn("found again", err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

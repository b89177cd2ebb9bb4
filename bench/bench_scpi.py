#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The SCPI server against bare programs doing the same work in the same run: a frequency
step (FREQ f, then *OPC?) through the socket against the same instrument command written
to the pseudo-terminal with the same pause, and a 16K block against tg5740ctl memory send.

Usage: bench_scpi.py TG5740_SIM TG5740CTL
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import termios
import time

SIM, CTL = sys.argv[1], sys.argv[2]
STEPS = 200
PAUSE_S = 0.005  # the pause the program keeps after each command (--pause 5)
BAUD = 115200


def result(name, program_s, anchor_s, goal):
    print("@result\t%s\t%.3f\t%.3f\t%s" % (name, program_s * 1e3, anchor_s * 1e3, goal),
          flush=True)


def start_sim(folder):
    link = os.path.join(folder, "com2")
    sim = subprocess.Popen([SIM, "--link", link, "--line-speed"], stdout=subprocess.PIPE,
                           text=True)
    sim.stdout.readline()
    return sim, link


def bare_steps(link):
    """What the server sends for a step, written by a program that does nothing else."""
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = termios.B115200
    attrs[3] &= ~(termios.ICANON | termios.ECHO)
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    start = time.perf_counter()
    for i in range(STEPS):
        os.write(fd, b"frq:%013.4f\r" % (1000 + i))
        termios.tcdrain(fd)
        time.sleep(PAUSE_S)
    elapsed = time.perf_counter() - start
    os.close(fd)
    return elapsed


def main():
    with tempfile.TemporaryDirectory() as folder:
        sim, link = start_sim(folder)
        env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder)
        server = subprocess.Popen([CTL, "--device", link, "--baud", str(BAUD), "--quiet",
                                   "serve", "--tcp-port", "0"], stdout=subprocess.PIPE,
                                  text=True, env=env)
        port = int(re.search(r":(\d+)$", server.stdout.readline().strip()).group(1))
        s = socket.create_connection(("127.0.0.1", port))
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        f = s.makefile("rwb")

        def ask(line):
            f.write(line + b"\n")
            f.flush()
            return f.readline()

        ask(b"*OPC?")
        start = time.perf_counter()
        for i in range(STEPS):
            f.write(b"FREQ %d\n" % (2000 + i))
            ask(b"*OPC?")
        socket_s = time.perf_counter() - start

        points = bytes(2 * 16384)
        block = b"#5%05d" % len(points) + points
        start = time.perf_counter()
        f.write(b"DATA:ARB16K " + block + b"\n")
        ask(b"*OPC?")
        block_s = time.perf_counter() - start
        s.close()
        server.terminate()
        server.wait()

        csv = os.path.join(folder, "zero.csv")
        with open(csv, "w") as out:
            out.write("address,value\n" + "".join("%d,0\n" % a for a in range(16384)))
        start = time.perf_counter()
        subprocess.run([CTL, "--device", link, "--baud", str(BAUD), "--quiet", "memory",
                        "send", "16k", csv], env=env, check=True)
        send_s = time.perf_counter() - start

        bare_s = bare_steps(link)
        sim.terminate()
        sim.wait()
    print("frequency step: %.2f ms through the socket, %.2f ms bare (%.2fx)"
          % (socket_s / STEPS * 1e3, bare_s / STEPS * 1e3, socket_s / bare_s))
    print("16K block: %.1f s through the socket, %.1f s by memory send (%.2fx)"
          % (block_s, send_s, block_s / send_s))
    result("scpi FREQ step + *OPC? (x%d)" % STEPS, socket_s, bare_s, "ratio<=1.10")
    result("scpi DATA:ARB16K block vs memory send", block_s, send_s, "ratio<=1.05")


if __name__ == "__main__":
    main()

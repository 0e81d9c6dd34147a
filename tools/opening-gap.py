#!/usr/bin/env python3
"""Counts openings in which two of the server's first messages reach a slow reader in one
arrival, and times the server's board.

The server writes "Ready" ("Wait" first while its fleet is not placed), and its 100-character
board in answer to the client's. A client that reads each arrival (one recv) as exactly one
message misreads two messages that come together. This tool plays GAMES such readers at once
against a veltarin-opponent on loopback, ROUNDS times for each gap, optionally with every core
kept busy, and prints one line per gap, with the time from the connection to the server's board:

    tools/opening-gap.py                      # idle machine: 40 readers, 50 rounds, 30 to 300 ms
    tools/opening-gap.py --load 15            # 15 busy loops meanwhile
    tools/opening-gap.py --gaps 100,150 --rounds 100 --load 15

It starts build/opponent/veltarin-opponent (or --program) with --gap-ms for each gap on a free
loopback port, or with --port plays against one already listening on 127.0.0.1 (its own gap).
Each reader: connect, recv() into a small buffer in a loop, pause after the connection and after
each arrival as a busy window thread would, answer "Ready" with a board, stop after the
opponent's board. An opening is "joined" when an arrival held more than one message, "cut" when
a message came in pieces. "late" is how far a reader's pauses overran, p99 and worst: how long
the machine kept a ready thread from running. The readers are threads of this one process.
Only loopback; every busy loop ends by itself after --load-seconds and is killed at the end.
"""

import argparse
import os
import signal
import socket
import subprocess
import sys
import threading
import time

WAIT = b"Wait"
READY = b"Ready"
BOARD_SIZE = 100
# A board for our side: only the digit 1 is a ship cell, and the opponent takes any 100 of them.
OUR_BOARD = (b"1111000000" + b"0" * 10) * 5
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "opponent", "veltarin-opponent")


def is_board(data):
    return len(data) == BOARD_SIZE and all(c in b"0123456789" for c in data)


def classify(arrivals):
    """'apart', 'joined' or 'cut' for the arrivals of one opening (or 'short': connection lost)."""
    joined = b"".join(arrivals)
    first = [WAIT, READY] if joined.startswith(WAIT) else [READY]
    head = b"".join(first)
    if arrivals[:-1] == first and is_board(arrivals[-1]):
        return "apart"
    if not (joined.startswith(head) and is_board(joined[len(head):])):
        return "short"
    # Every byte came: either some arrival held two messages, or one message came in pieces.
    bounds = {len(m) for m in [first[0]]} | {len(head), len(joined)}
    ends, at = set(), 0
    for a in arrivals:
        at += len(a)
        ends.add(at)
    return "joined" if not bounds <= ends else "cut"


class Reader(threading.Thread):
    """One client that takes each recv() result for one message."""

    def __init__(self, port, buffer, pause, deadline, start_line):
        super().__init__(daemon=True)
        self.port, self.buffer, self.pause = port, buffer, pause
        self.deadline, self.start_line = deadline, start_line
        self.arrivals = []
        self.board_after = None  # seconds from the connection to the server's whole board
        self.late = []  # how much each pause overran: how late this thread got to run again
        self.error = None

    def run(self):
        self.start_line.wait()
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
                connected = time.monotonic()
                self.rest()  # the window shows that it is connected before it reads
                while time.monotonic() < self.deadline:
                    data = s.recv(self.buffer)
                    if not data:
                        break
                    self.arrivals.append(data)
                    if data == READY:
                        s.sendall(OUR_BOARD)
                    joined = b"".join(self.arrivals)
                    if len(joined) >= BOARD_SIZE and is_board(joined[-BOARD_SIZE:]):
                        self.board_after = time.monotonic() - connected
                        break
                    self.rest()
        except OSError as e:
            self.error = str(e)

    def rest(self):
        asked = time.monotonic()
        time.sleep(self.pause)
        self.late.append(time.monotonic() - asked - self.pause)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, process, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if process is not None and process.poll() is not None:
            sys.exit("the opponent exited with status %d" % process.returncode)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit("nothing listens on 127.0.0.1 port %d" % port)


def play_round(port, args):
    start_line = threading.Event()
    deadline = time.monotonic() + 30
    readers = [Reader(port, args.buffer, args.pause_ms / 1000, deadline, start_line)
               for _ in range(args.games)]
    for r in readers:
        r.start()
    start_line.set()
    for r in readers:
        r.join(timeout=35)
    return readers


def start_load(count, seconds):
    # Each loop stops by itself after `seconds`, should this tool die before it kills them.
    code = "import time\nend = time.monotonic() + %f\nwhile time.monotonic() < end: pass\n" % seconds
    return [subprocess.Popen([sys.executable, "-c", code]) for _ in range(count)]


def stop(processes):
    for p in processes:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    for p in processes:
        try:
            p.wait(timeout=5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=DEFAULT_PROGRAM,
                        help="the veltarin-opponent to start")
    parser.add_argument("--port", type=int, help="play against one already on 127.0.0.1 PORT")
    parser.add_argument("--gaps", default="200",
                        help="gaps in ms, comma-separated")
    parser.add_argument("--games", type=int, default=40, help="readers at once (default 40)")
    parser.add_argument("--rounds", type=int, default=50, help="rounds for each gap (default 50)")
    parser.add_argument("--buffer", type=int, default=1024, help="recv() size (default 1024)")
    parser.add_argument("--pause-ms", type=float, default=20,
                        help="pause after the connection and each arrival, like a busy window "
                             "(default 20)")
    parser.add_argument("--load", type=int, default=0, help="busy loops to run meanwhile")
    parser.add_argument("--load-seconds", type=float, default=600,
                        help="the longest the busy loops run (default 600)")
    args = parser.parse_args()
    if not 1 <= args.games <= 200 or not 1 <= args.rounds <= 1000 or not 0 <= args.load <= 64:
        sys.exit("--games takes 1 to 200, --rounds 1 to 1000, --load 0 to 64")
    gaps = [None] if args.port else [int(g) for g in args.gaps.split(",")]

    load = start_load(args.load, args.load_seconds)
    try:
        time.sleep(1 if load else 0)  # let the loops take the cores first
        print("games %d, rounds %d, recv %d bytes, pause %g ms, busy loops %d, load average %s"
              % (args.games, args.rounds, args.buffer, args.pause_ms, args.load,
                 " ".join("%.1f" % x for x in os.getloadavg())))
        print("%6s %8s %6s %5s %5s %5s %9s %9s %10s %10s" % (
            "gap", "openings", "joined", "cut", "short", "error", "late p99", "late max",
            "board p50", "board p99"))
        for gap in gaps:
            process = None
            port = args.port
            if gap is not None:
                port = free_port()
                process = subprocess.Popen(
                    [args.program, "--listen", "127.0.0.1", "--port", str(port), "--gap-ms",
                     str(gap), "--max-games", str(args.games * 2)],
                    stdout=subprocess.DEVNULL)
            try:
                wait_listening(port, process)
                counts = dict(apart=0, joined=0, cut=0, short=0, error=0)
                late = []
                board = []
                for _ in range(args.rounds):
                    for r in play_round(port, args):
                        counts["error" if r.error else classify(r.arrivals)] += 1
                        late += r.late
                        if r.board_after is not None:
                            board.append(r.board_after)
                    time.sleep(0.2)  # let the opponent close the round's games
                late.sort()
                board.sort()
                p99 = late[int(len(late) * 0.99)] if late else 0.0
                b50 = board[len(board) // 2] if board else 0.0
                b99 = board[int(len(board) * 0.99)] if board else 0.0
                print("%6s %8d %6d %5d %5d %5d %9.1f %9.1f %10.1f %10.1f"
                      % (gap if gap is not None else "?", args.games * args.rounds,
                         counts["joined"], counts["cut"], counts["short"], counts["error"],
                         p99 * 1000, (late[-1] if late else 0.0) * 1000, b50 * 1000,
                         b99 * 1000), flush=True)
            finally:
                if process is not None:
                    stop([process])
    finally:
        stop(load)


if __name__ == "__main__":
    main()

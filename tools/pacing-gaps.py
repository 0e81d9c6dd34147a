#!/usr/bin/env python3
"""Measures the opponent's three clocks from a client's side and prints the least, median and
largest of each: the gap between two of its writes, the wait for the player's board, and the
think pause before each of its shots.

    tools/pacing-gaps.py                        # 100 openings, 10 waits, 8 whole games
    tools/pacing-gaps.py --openings 400 --games 16

It starts build/opponent/veltarin-opponent (or --program) at its default pacing on a free
loopback port, and on loopback only:
- the gap: a client answers "Ready" with its board at once; the opponent's board, which answers
  it, may go out only a gap after "Ready", so the time between the two arrivals is the gap;
- the board's wait: a client sends no board; the time from its asking for the connection to the
  opponent's board is the wait (the opponent's clock starts after the connection);
- the think pause: a client that reports a miss for every shot, so that the opponent fires its
  whole game; the time from the client's report, or from the opponent's last hit, to the
  opponent's next shot is the pause.
Arrivals are timed by the kernel (SO_TIMESTAMPNS), not by the reader, so that a reader thread
woken late does not show a clock short. The openings go one at a time, the games at once.
"""

import argparse
import os
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

BOARD = (b"1111000000" + b"0" * 10) * 5
# Linux's SO_TIMESTAMPNS (asm-generic/socket.h), which Python's socket module may not name; the
# control message it brings has the same number.
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = os.path.join(HERE, "..", "build", "opponent", "veltarin-opponent")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(30)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    # The kernel stamps each arrival as it comes, however late this thread reads it; asked before
    # the connection, so that the first arrival has its stamp too.
    s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    s.connect(("127.0.0.1", port))
    return s


def recv_stamped(s, size):
    """Up to `size` bytes and the kernel's time of their arrival (CLOCK_REALTIME, seconds)."""
    data, ancillary, _, _ = s.recvmsg(size, socket.CMSG_SPACE(16))
    if not data:
        raise ConnectionError("closed")
    for level, kind, value in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
            seconds, nanoseconds = struct.unpack("qq", value[:16])
            return data, seconds + nanoseconds / 1e9
    raise RuntimeError("no arrival time from the kernel")


def recv_exactly(s, size):
    """`size` bytes, and the arrival time of the first of them."""
    data, stamp = recv_stamped(s, size)
    while len(data) < size:
        data += recv_stamped(s, size - len(data))[0]
    return data, stamp


def one_gap(port):
    with connect(port) as s:
        ready, ready_at = recv_exactly(s, 5)
        assert ready == b"Ready"
        s.sendall(BOARD)
        return recv_exactly(s, 100)[1] - ready_at


def one_wait(port):
    before = time.time()  # the opponent's clock cannot start before the connection is asked for
    with connect(port) as s:
        assert recv_exactly(s, 5)[0] == b"Ready"
        return recv_exactly(s, 100)[1] - before


def one_game(port, pauses):
    with connect(port) as s:
        assert recv_exactly(s, 5)[0] == b"Ready"
        s.sendall(BOARD)
        recv_exactly(s, 100)
        since = time.time()
        s.sendall(b"N 1, 1")
        hits = 0
        while hits < 20:
            report, at = recv_stamped(s, 64)  # each of the opponent's writes is one report
            pauses.append(at - since)
            if report[:1] == b"N":
                since = time.time()
                s.sendall(b"N 1, 1")
            else:
                hits += 1
                since = at


def run_threads(count, work):
    results, threads = [], []
    lock = threading.Lock()

    def body():
        value = work()
        with lock:
            results.append(value)

    for _ in range(count):
        threads.append(threading.Thread(target=body))
        threads[-1].start()
    for t in threads:
        t.join()
    return results


def show(name, seconds):
    ms = sorted(x * 1000 for x in seconds)
    print(f"{name:12} n={len(ms):4}  least {ms[0]:7.1f} ms  median {statistics.median(ms):7.1f} ms"
          f"  largest {ms[-1]:7.1f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=DEFAULT_PROGRAM)
    parser.add_argument("--openings", type=int, default=100, help="openings for the gap")
    parser.add_argument("--waits", type=int, default=10, help="openings without a board")
    parser.add_argument("--games", type=int, default=8, help="whole games for the pause")
    args = parser.parse_args()

    port = free_port()
    opponent = subprocess.Popen([args.program, "--port", str(port), "--listen", "127.0.0.1",
                                 "--seed", "1"])
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        show("gap", [one_gap(port) for _ in range(args.openings)])
        show("board wait", [one_wait(port) for _ in range(args.waits)])
        pauses = []
        run_threads(args.games, lambda: one_game(port, pauses))
        show("think pause", pauses)
    finally:
        opponent.terminate()
        opponent.wait(10)


if __name__ == "__main__":
    sys.exit(main())

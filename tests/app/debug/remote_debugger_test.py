#!/usr/bin/env python3
"""The remote script debugger against a client on 127.0.0.1: the kolven
program runs a main.pi with -debugRemote and this script speaks the
debugger's protocol to it, checking the engine's messages byte for byte and
the lines the run wrote to its log."""
import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

MAIN = r'''class Main {
  properties:
    n : int = 0;
    label : string = "start";
    odd : string = "x|y\\z";
  function OnBreak(path, line, mode) { DebugLog("event", path, line, mode); }
  state "Initial" {
    n = n + 1;
    if (n == 1) {
      System_AddEvent(SYSTEM_EVENT_DBP_BREAKPOINT, this, "OnBreak");
      DebugLog("main started");
    }
    if (n == 3) {
      label = "hit";
    }
    if (n == 300) {
      DebugLog("still running");
      System_Exit();
    }
  }
}
'''

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening_addresses(port):
    """Local addresses of the listening TCP sockets on the port (from /proc)."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        if not os.path.exists(table):
            continue
        for line in open(table).read().splitlines()[1:]:
            fields = line.split()
            address, hex_port = fields[1].split(":")
            if int(hex_port, 16) == port and fields[3] == "0A":
                found.append(address)
    return found


class Client:
    def __init__(self, port):
        deadline = time.monotonic() + 60
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)  # the engine is still starting up
        self.pending = b""

    def send(self, text):
        self.sock.sendall(text.encode("latin-1"))

    def line(self):
        """The next message line, with its CR LF."""
        while b"\r\n" not in self.pending:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise EOFError("the engine closed the connection")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\r\n", 1)
        return line.decode("latin-1") + "\r\n"

    def close(self):
        self.sock.close()


def start(kolven, folder, port):
    env = dict(os.environ, KOLVEN_TEST_CLOCK="2026-01-01T00:00:00Z", SDL_VIDEODRIVER="dummy",
               SDL_AUDIODRIVER="dummy", TZ="UTC", XDG_CONFIG_HOME=folder)
    env.pop("KOLVEN_DEBUG_REMOTE_ADDRESS", None)
    return subprocess.Popen([kolven, "-run", os.path.join(folder, "main.pi"), "-noSound", "-log", "out.txt",
                             "-debugRemote", str(port)], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)


def finish(process, folder):
    try:
        status = process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        status = "killed"
    check(status == 0, "kolven ended with status %s" % status)
    path = os.path.join(folder, "out.txt")
    return open(path, encoding="latin-1").read().splitlines() if os.path.exists(path) else []


@contextlib.contextmanager
def game(kolven):
    """MAIN run in a fresh folder under the remote debugger: the folder, the
    port, the process and a connected client."""
    folder = tempfile.mkdtemp(prefix="kolven-debugger-")
    try:
        with open(os.path.join(folder, "main.pi"), "w") as f:
            f.write(MAIN)
        port = free_port()
        process = start(kolven, folder, port)
        yield folder, port, process, Client(port)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def session_with_exit(kolven):
    """Breakpoints, watches, step, garbage and "exit"."""
    with game(kolven) as (folder, port, process, client):
        # Only the loopback address answers without an explicit setting.
        check(listening_addresses(port) == ["0100007F"], "listens on %s" % listening_addresses(port))
        # Breakpoints given before "init" hold from the very first update;
        # the file compares without regard to case.
        client.send('breakpoint_add "MAIN.PI" 11\r\n')
        client.send('breakpoint_add "main.pi" 14\nbreakpoint_add "main.pi" 99\nbreakpoint_clear "Main.Pi" 99\n')
        client.send("init\n")
        check(client.line() == 'breakpoint_hit "MAIN.PI" 11 1|main.pi|11\r\n', "the first update stops at line 11")
        check(client.line() == 'breakpoint_hit "main.pi" 14 1|main.pi|14\r\n', "the third update stops at line 14")
        # The game is stopped for the debugger: watches run in the break context.
        client.send("watch label\n")
        check(client.line() == 'watch_end "label" string 0 hit\r\n', "watch of a text")
        client.send("watch odd\n")
        check(client.line() == 'watch_end "odd" string 0 x\\|y\\\\z\r\n', "escapes in a watch value")
        client.send("watch n +\n")
        check(client.line() == 'watch_end "n +" null 1 Error\r\n', "a watch that does not compile")
        client.send("resume\nwatch n\n")
        check(client.line() == 'watch_end "n" null 1 Error\r\n', "a watch while running")
        client.send("step\n")
        check(client.line() == 'step_end "main.pi" 8 1|main.pi|8\r\n', "a step stops at the next sentence")
        client.send("break\n")
        check(client.line() == 'break_end "main.pi" 8 1|main.pi|8\r\n', "a break stops at the next sentence")
        # Garbage is logged, and a word longer than 255 bytes is cut.
        client.send("bogus\n" + "w" * 300 + "\nexit\n")
        client.close()
        log = finish(process, folder)
        check("main started " in log, "main.pi ran")
        check("Unknown Token <bogus>" in log, "an unknown word is logged")
        check("Unknown Token <%s>" % ("w" * 255) in log, "a long word is cut to 255 bytes")
        check("still running " not in log, "exit ends the game")
        events = [line for line in log if line.startswith("event ")]
        check(events == ["event MAIN.PI 11 2 ", "event main.pi 14 2 ", "event main.pi 8 1 ", "event main.pi 8 3 "],
              "breakpoint events %s" % events)


def session_that_leaves(kolven):
    """A client that disconnects leaves the game running."""
    with game(kolven) as (folder, port, process, client):
        client.send("init\nstep\n")
        check(client.line() == 'step_end "main.pi" 8 1|main.pi|8\r\n', "step right after init")
        # More words than the engine queues at once: none is lost or reordered.
        words = ["w%d" % i for i in range(3000)]
        client.send("\n".join(words) + "\n")
        client.close()
        log = finish(process, folder)
        check("still running " in log, "the game goes on after the client left")
        unknown = [line for line in log if line.startswith("Unknown Token <")]
        check(unknown == ["Unknown Token <%s>" % w for w in words], "%d of 3000 words, in order" % len(unknown))


def main():
    kolven = sys.argv[1]
    session_with_exit(kolven)
    session_that_leaves(kolven)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

"""Loopback peers for the NetSocket script tests. A peer listens on
127.0.0.1 (or ::1) with a port the system chose, writes that port into the
run's folder as <name>.port for the script to read, and prints what it sees
on the wire. Every wait is bounded, so a broken engine fails the test rather
than hanging it."""
import os
import socket
import sys
import time

LIMIT = 20.0  # seconds any single wait may take

FOLDER = sys.argv[1] if len(sys.argv) > 1 else "."


def write_port(name, port):
    path = os.path.join(FOLDER, name + ".port")
    with open(path + ".tmp", "w") as f:
        f.write(str(port))
    os.replace(path + ".tmp", path)


def listener(name, ipv6=False):
    """A listening socket whose port the script finds in <name>.port."""
    s = socket.socket(socket.AF_INET6 if ipv6 else socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("::1" if ipv6 else "127.0.0.1", 0))
    s.listen(4)
    s.settimeout(LIMIT)
    write_port(name, s.getsockname()[1])
    return s


_held = []


def closed_port(name):
    """A port nobody listens on. It stays bound (not listening) while the peer
    runs: connecting to it is refused, and a test running beside this one
    cannot be given it for its own probes or listeners. The engine binds with
    address reuse, so a script may still listen on it."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    _held.append(s)
    write_port(name, s.getsockname()[1])


def ready():
    print("ready", flush=True)


def accept(server):
    conn, _ = server.accept()
    conn.settimeout(LIMIT)
    return conn


def exactly(conn, n):
    """n bytes, or fewer when the engine closed first."""
    data = b""
    while len(data) < n:
        piece = conn.recv(n - len(data))
        if not piece:
            break
        data += piece
    return data


def until_closed(conn):
    """Everything the engine sends until it closes the connection."""
    data = b""
    while True:
        try:
            piece = conn.recv(4096)
        except (ConnectionResetError, socket.timeout):
            break
        if not piece:
            break
        data += piece
    return data


def frame(payload):
    return len(payload).to_bytes(4, "little") + payload


def connect_to_script(port_name):
    """A client of the script's listener: waits for the port file, then
    retries the connection until the script listens."""
    give_up = time.monotonic() + LIMIT
    path = os.path.join(FOLDER, port_name + ".port")
    while True:
        try:
            with open(path) as f:
                port = int(f.read())
            c = socket.create_connection(("127.0.0.1", port), timeout=LIMIT)
            c.settimeout(LIMIT)
            return c
        except (OSError, ValueError):
            if time.monotonic() > give_up:
                raise
            time.sleep(0.02)


def show(label, data):
    print("peer", label, data.hex().upper() if data else "-", flush=True)

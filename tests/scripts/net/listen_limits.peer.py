# A port in use, a free port for the script's listener, and a listener whose
# backlog is full (connects to it get no answer). Once the script listens, a
# client from 127.0.0.2, an address without a host entry, says hello.
import os
import select
import socket
import time

import net_peers as p

busy = p.listener("busy")
p.closed_port("free")

full = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
full.bind(("127.0.0.1", 0))
full.listen(0)
held = []
for _ in range(16):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setblocking(False)
    held.append(s)
    try:
        s.connect(full.getsockname())
    except BlockingIOError:
        pass
    if not select.select([], [s], [], 0.3)[1]:
        break  # unanswered: the queue is full
p.write_port("full", full.getsockname()[1])
p.ready()

with open(os.path.join(p.FOLDER, "free.port")) as f:
    port = int(f.read())
give_up = time.monotonic() + p.LIMIT
while True:
    c = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    c.bind(("127.0.0.2", 0))
    c.settimeout(p.LIMIT)
    try:
        c.connect(("127.0.0.1", port))
        break
    except OSError:
        c.close()
        if time.monotonic() > give_up:
            raise
        time.sleep(0.02)
c.sendall(b"hello")
p.show("got", p.until_closed(c))

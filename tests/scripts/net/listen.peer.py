# Clients of the script's listener, one after the other: each sends a frame
# and checks the framed reply (its own port, seen by the script). A third
# connection comes after the listener's count ran out.
import net_peers as p

p.closed_port("listen")
p.ready()
clients = []
for text in (b"one", b"two"):
    c = p.connect_to_script("listen")
    clients.append(c)
    c.sendall(p.frame(text))
    reply = p.exactly(c, 8)
    print("peer reply framed", reply[:4] == p.frame(b"0000")[:4],
          "with my port", int.from_bytes(reply[4:], "little") == c.getsockname()[1], flush=True)
late = p.connect_to_script("listen")
late.sendall(p.frame(b"three"))
clients[1].close()
p.show("then", p.until_closed(clients[0]))

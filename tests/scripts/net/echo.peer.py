# A plain echo conversation: each step's bytes are checked, then echoed.
import net_peers as p

server = p.listener("echo")
server6 = p.listener("echo6", ipv6=True)
p.closed_port("closed")
p.ready()
conn = p.accept(server)
for size in (5, 6):
    data = p.exactly(conn, size)
    p.show("got", data)
    conn.sendall(data)
# The static-mode Send must put nothing before the raw bytes of SyncSend.
p.show("got", p.exactly(conn, 5))
conn.sendall(b"xyz")
p.show("then", p.until_closed(conn))
conn6 = p.accept(server6)
p.show("IPv6 got", p.exactly(conn6, 2))

# A framed conversation: frames are checked on the wire and echoed; the
# engine's one-byte asks (sent raw) start the next step.
import net_peers as p

server = p.listener("framed")
p.ready()
conn = p.accept(server)
p.show("got", p.exactly(conn, 9))
conn.sendall(p.frame(b"hello"))
p.show("got", p.exactly(conn, 4))
conn.sendall(p.frame(b""))
p.show("ask", p.exactly(conn, 1))
conn.sendall(p.frame(b"late"))
p.show("ask", p.exactly(conn, 1))
conn.sendall(p.frame(b"again"))
p.show("ask", p.exactly(conn, 1))
# One more than the largest frame the engine takes.
conn.sendall((64 * 1024 * 1024 + 1).to_bytes(4, "little"))
p.show("got", p.exactly(conn, 2))
conn.sendall(b"ok")
p.show("then", p.until_closed(conn))

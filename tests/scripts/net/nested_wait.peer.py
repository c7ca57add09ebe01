# A frame on the framed connection; of the two bytes its handler then waits
# for on the raw one, the second goes only after the handler of the connect
# it made acknowledged.
import net_peers as p

server = p.listener("nested")
p.ready()
raw = p.accept(server)
framed = p.accept(server)
framed.sendall(p.frame(b"\x01"))
third = p.accept(server)
raw.sendall(b"x")
p.show("ack", p.exactly(raw, 1))
raw.sendall(b"y")
p.show("then", p.until_closed(framed))

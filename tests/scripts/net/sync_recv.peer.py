# The blocking calls: raw ranges on the wire, a reply in two parts (3 bytes,
# then 5 once the control connection says the engine ran a frame), a peer
# that closes, and one byte each for the waits that end early.
import net_peers as p

data = p.listener("data")
ctl = p.listener("ctl")
p.ready()
control = p.accept(ctl)
first = p.accept(data)
p.show("sync sent", p.exactly(first, 5))
first.sendall(b"abc")
p.show("control", p.exactly(control, 1))
first.sendall(b"defgh")
p.show("got", p.exactly(first, 1))
first.close()
victim = p.accept(data)
victim.sendall(b"k")
last = p.accept(data)
last.sendall(b"qu")
p.show("then", p.until_closed(control))

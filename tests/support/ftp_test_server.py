#!/usr/bin/env python3
"""FTP server for the FTP client's tests (pyftpdlib).

Usage: ftp_test_server.py ROOT USER PASSWORD [--tls CERT KEY] [--no-mlsd]
With --tls the server offers AUTH TLS for its control connection.
Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves ROOT to USER
until killed. It ends itself when its parent goes away or after two minutes.
"""
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def watchdog(parent):
    start = time.time()
    while True:
        time.sleep(0.2)
        if os.getppid() != parent or time.time() - start > 120:
            os._exit(0)


def main():
    parent = os.getppid()
    threading.Thread(target=watchdog, args=(parent,), daemon=True).start()
    logging.basicConfig(level=logging.ERROR)
    root, user, password = sys.argv[1:4]
    options = sys.argv[4:]
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = FTPHandler
    if "--tls" in options:
        from pyftpdlib.handlers import TLS_FTPHandler
        at = options.index("--tls")

        class ControlTLSHandler(TLS_FTPHandler):
            # This server's TLS data connections fail with the client's TLS
            # library, so it keeps data in the clear and TLS on the control
            # connection, where the login travels.
            def ftp_PROT(self, line):
                self.respond("536 PROT not supported by this server.")

        handler = ControlTLSHandler
        handler.certfile = options[at + 1]
        handler.keyfile = options[at + 2]
    if "--no-mlsd" in options:
        handler = type("NoMlsdHandler", (handler,), {})
        handler.proto_cmds = {k: v for k, v in handler.proto_cmds.items() if k not in ("MLSD", "MLST")}
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0.1
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

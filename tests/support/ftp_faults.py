#!/usr/bin/python3
"""FTP servers for Tarnhof's tests, on pyftpdlib, bound to 127.0.0.1.

    ftp_faults.py --dir DIR --user USER --password PASS [--port 0] [--fault KIND]
                  [--delay SECONDS] [--cert PEM --key PEM] [--refusal-delay SECONDS]

KIND:
  drop    an upload's connections are closed without a reply after its first bytes
  slow    a command naming a file with "slow" in its name is answered after --delay
  refuse  every connection is greeted with a two-line 421 reply and closed
  full    an upload fails with its first bytes: "452 No space left on device; ..."
  endless every download sends bytes without end, and SIZE is not implemented (so
          the client cannot know the size before the transfer)
  huge    as endless, but SIZE says 1 GiB for every file
  hold    after a connection's first transfer the server says nothing more on it: no 226, no reply
          to any later command (the connection stays open)
  drip    after a connection's first transfer the 226 never ends: a "226-" line every 0.2 s
  norename  RNTO onto a file that exists is refused ("550 File exists.")
  nomove  every RNTO is refused ("550 Renaming not allowed.")
  echo    a login is refused with a reply that repeats the password, upper-cased,
          and the PASS line as it came
With --cert and --key the server speaks TLS (AUTH TLS) and requires it on both
connections. --refusal-delay: how long a refused login waits for its 530 reply
(pyftpdlib's auth_failed_timeout, 3 s unless given). The log line ">>> starting ... server on 127.0.0.1:PORT" names the port.
"""
import argparse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.log import logger
from pyftpdlib.servers import FTPServer


class DroppingDTP(DTPHandler):
    def handle_read(self):
        super().handle_read()
        if self.tot_bytes_received >= 1024 and not self._closed:
            channel = self.cmd_channel
            self._resp = None
            self.close()
            channel.close()

    handle_read_event = handle_read


class FullDTP(DTPHandler):
    """The disk is full: an upload is taken to its end, nothing of it kept, and then
    refused with "452 No space left on device; ...". (Closing the data connection under
    the client instead would let the client see a broken connection before it reads
    the reply, and the test's result would depend on which it notices first.)"""

    def handle_read(self):
        try:
            chunk = self.recv(self.ac_in_buffer_size)
        except Exception:
            chunk = b""
        self.tot_bytes_received += len(chunk)
        if not chunk:
            self.handle_close()

    handle_read_event = handle_read

    def handle_close(self):
        if not self._closed and self.receive:
            self.transfer_finished = False
            self._resp = ("452 No space left on device; transfer aborted.", logger.warning)
            self.close()
        else:
            super().handle_close()


class EndlessProducer(object):
    """The data of a file that never ends."""

    chunk = b'x' * 65536

    def more(self):
        return self.chunk


def patient_tls_dtp():
    from pyftpdlib.handlers import TLS_DTPHandler

    # libcurl starts the TLS handshake of a data connection as soon as it has
    # connected, before it sends the transfer command; pyftpdlib 1.5.7 takes a data
    # connection that becomes readable that early for a closed one and drops it.
    class PatientTLSDTP(TLS_DTPHandler):
        def readable(self):
            if self._ssl_accepting or self._ssl_want_read:
                return True
            return super().readable()

    return PatientTLSDTP


def make_handler(base, fault, delay):
    class Handler(base):
        withheld = False

        def handle(self):
            if fault == 'refuse':
                self.push("421-Service not available.\r\n421 Closing control connection.\r\n")
                self.close_when_done()
                return
            super().handle()

        def process_command(self, cmd, *args, **kwargs):
            if fault == 'slow' and any('slow' in str(a) for a in args):
                def later():
                    if not self._closed:
                        base.process_command(self, cmd, *args, **kwargs)
                self.ioloop.call_later(delay, later)
                return
            super().process_command(cmd, *args, **kwargs)

        def respond(self, resp, logfun=logger.debug):
            if fault in ('hold', 'drip') and (self.withheld or resp.startswith('226')):
                if not self.withheld:
                    self.withheld = True
                    if fault == 'drip':
                        self.drip()
                return
            super().respond(resp, logfun)

        def drip(self):
            if self._closed:
                return
            self.push('226-Transfer complete, counting the bytes.\r\n')
            self.ioloop.call_later(0.2, self.drip)

        def ftp_RETR(self, file):
            if fault not in ('endless', 'huge'):
                return super().ftp_RETR(file)
            self.push_dtp_data(EndlessProducer(), isproducer=True, cmd="RETR")
            return file

        def ftp_SIZE(self, path):
            if fault == 'endless':
                self.respond("502 Command not implemented.")
                return
            if fault == 'huge':
                self.respond("213 1073741824")
                return
            return super().ftp_SIZE(path)

        def ftp_RNTO(self, path):
            if fault == 'norename' and self._rnfr and self.fs.lexists(path):
                self._rnfr = None
                self.respond("550 File exists.")
                return
            if fault == 'nomove' and self._rnfr:
                self._rnfr = None
                self.respond("550 Renaming not allowed.")
                return
            return super().ftp_RNTO(path)

        def ftp_PASS(self, line):
            if fault != 'echo':
                return super().ftp_PASS(line)
            self.respond("530 Password %s is not valid for PASS %s here." % (line.upper(), line))

    if fault == 'drop':
        Handler.dtp_handler = DroppingDTP
    if fault == 'full':
        Handler.dtp_handler = FullDTP
    return Handler


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--dir', required=True)
    p.add_argument('--user', required=True)
    p.add_argument('--password', required=True)
    p.add_argument('--port', type=int, default=0)
    p.add_argument('--fault', default='')
    p.add_argument('--delay', type=float, default=30)
    p.add_argument('--cert', default='')
    p.add_argument('--key', default='')
    p.add_argument('--refusal-delay', type=float, default=-1)
    a = p.parse_args()

    base = FTPHandler
    if a.cert:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
    handler = make_handler(base, a.fault, a.delay)
    if a.cert:
        handler.certfile = a.cert
        handler.keyfile = a.key
        handler.tls_control_required = True
        handler.tls_data_required = True
        handler.dtp_handler = patient_tls_dtp()
    if a.refusal_delay >= 0:
        handler.auth_failed_timeout = a.refusal_delay
    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.dir, perm='elradfmwMT')
    handler.authorizer = authorizer
    server = FTPServer(('127.0.0.1', a.port), handler)
    server.serve_forever()


if __name__ == '__main__':
    main()

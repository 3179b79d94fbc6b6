#!/usr/bin/python3
"""A mail server for Tarnhof's tests, on aiosmtpd, bound to 127.0.0.1.

    smtp_server.py --dir DIR [--port 0] [--cert PEM --key PEM] [--require-tls]
                   [--user USER --password PASS] [--refuse-login] [--silent]
                   [--delay SECONDS]

Every message taken is written to DIR as mail-NNNN.json (written whole, then renamed):
the envelope (from, to), the subject and body as Python's email package reads them,
every header, and the raw text. With --cert and --key the server offers STARTTLS
(and with --require-tls takes nothing before it). With --user and --password it
requires a login; --refuse-login refuses every login. --silent accepts connections
and never answers. With --delay a message is kept at once and its 250 answered only
that many seconds later (a server slower than its client's timeout). Lines on standard output: "SMTP on 127.0.0.1 port N" once up,
"SESSION" for each connection, "AUTH ok" or "AUTH refused" for each login.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


class Keeper:
    def __init__(self, folder, delay=0):
        self.folder = folder
        self.delay = delay
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        if isinstance(raw, str):
            raw = raw.encode("utf-8", "surrogateescape")
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        record = {
            "from": envelope.mail_from,
            "to": list(envelope.rcpt_tos),
            "subject": str(msg.get("subject", "")),
            "headers": [[k, str(v)] for k, v in msg.items()],
            "body": body.get_content() if body is not None else "",
            "raw": raw.decode("utf-8", "replace"),
            "tls": session.ssl is not None,
            "login": session.authenticated,
        }
        name = os.path.join(self.folder, "mail-%04d.json" % self.count)
        with open(name + ".part", "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.rename(name + ".part", name)
        if self.delay > 0:
            await asyncio.sleep(self.delay)
        return "250 OK"


class CountingSMTP(SMTP):
    def connection_made(self, transport):
        print("SESSION", flush=True)
        super().connection_made(transport)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--require-tls", action="store_true")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--refuse-login", action="store_true")
    p.add_argument("--silent", action="store_true")
    p.add_argument("--delay", type=float, default=0)
    a = p.parse_args()

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    if a.silent:
        async def hold(reader, writer):
            print("SESSION", flush=True)
            await asyncio.sleep(3600)
        server = loop.run_until_complete(asyncio.start_server(hold, "127.0.0.1", a.port))
    else:
        context = None
        if a.cert:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.load_cert_chain(a.cert, a.key)
        keeper = Keeper(a.dir, a.delay)

        def authenticator(server, session, envelope, mechanism, auth_data):
            ok = (not a.refuse_login and auth_data.login.decode() == a.user
                  and auth_data.password.decode() == a.password)
            print("AUTH ok" if ok else "AUTH refused", flush=True)
            return AuthResult(success=ok, handled=False)

        kwargs = dict(hostname="tarnhof-test", tls_context=context, require_starttls=a.require_tls)
        if a.user or a.refuse_login:
            kwargs.update(authenticator=authenticator, auth_required=True, auth_require_tls=context is not None)
        server = loop.run_until_complete(
            loop.create_server(lambda: CountingSMTP(keeper, **kwargs), "127.0.0.1", a.port))
    port = server.sockets[0].getsockname()[1]
    print("SMTP on 127.0.0.1 port %d" % port, flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()

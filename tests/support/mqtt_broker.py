#!/usr/bin/python3
"""A broker that speaks only MQTT 3.1.1, for the tests of a client's way with one
(Debian's mosquitto speaks 5 as well, and cannot be told not to). A CONNECT of another
protocol level gets the CONNACK 3.1.1 prescribes for it, "unacceptable protocol
level", and the connection is closed. A 3.1.1 client is accepted; when it subscribes
to a filter ending in "/+/set", it is sent a message of --large bytes on that
filter's P4/set topic, then "ON" there. PINGREQ is answered, a QoS 1 PUBLISH acked,
everything else taken and dropped. Prints "port N" once listening on 127.0.0.1, and
one line per CONNECT and SUBSCRIBE."""
import argparse
import socketserver
import struct


def read_packet(stream):
    first = stream.read(1)
    if not first:
        return None, None
    length, shift = 0, 0
    while True:
        byte = stream.read(1)
        if not byte:
            return None, None
        length |= (byte[0] & 0x7F) << shift
        shift += 7
        if not byte[0] & 0x80:
            break
    return first[0], stream.read(length)


def encode_length(n):
    out = bytearray()
    while True:
        byte, n = n & 0x7F, n >> 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def publish(topic, payload):
    name = topic.encode()
    body = struct.pack("!H", len(name)) + name + payload
    return b"\x30" + encode_length(len(body)) + body


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        kind, body = read_packet(self.rfile)
        if kind is None or kind >> 4 != 1:
            return
        name_length = struct.unpack("!H", body[:2])[0]
        level = body[2 + name_length]
        print(f"CONNECT level {level}", flush=True)
        if level != 4:
            self.wfile.write(b"\x20\x02\x00\x01")
            return
        self.wfile.write(b"\x20\x02\x00\x00")
        while True:
            kind, body = read_packet(self.rfile)
            if kind is None:
                return
            command = kind >> 4
            if command == 8:  # SUBSCRIBE
                filters, i = [], 2
                while i < len(body):
                    n = struct.unpack("!H", body[i:i + 2])[0]
                    filters.append(body[i + 2:i + 2 + n].decode())
                    i += 3 + n
                self.wfile.write(bytes([0x90, 2 + len(filters)]) + body[:2] + bytes(len(filters)))
                print("SUBSCRIBE " + " ".join(filters), flush=True)
                for f in filters:
                    if f.endswith("/+/set"):
                        topic = f[: -len("+/set")] + "P4/set"
                        self.wfile.write(publish(topic, b"1" * ARGS.large))
                        self.wfile.write(publish(topic, b"ON"))
            elif command == 3 and (kind >> 1) & 3 == 1:  # PUBLISH, QoS 1
                name_length = struct.unpack("!H", body[:2])[0]
                self.wfile.write(b"\x40\x02" + body[2 + name_length:4 + name_length])
            elif command == 12:  # PINGREQ
                self.wfile.write(b"\xd0\x00")
            elif command == 14:  # DISCONNECT
                return


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--large", type=int, default=1 << 20)
    ARGS = parser.parse_args()
    with Server(("127.0.0.1", 0), Handler) as server:
        print(f"port {server.server_address[1]}", flush=True)
        server.serve_forever()

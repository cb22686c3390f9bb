#!/usr/bin/env python3
# A network peer that misbehaves on purpose, for the tests that show kt-sensor stays bounded when a
# serial device server (RTU over TCP) or a Modbus TCP gateway does not play by the rules. No real
# gateway floods or lies like this, so the tests run this one on 127.0.0.1.
#
# Its first line on stdout is the port it listens on. On stderr it says "connection N" as it
# accepts the Nth connection and "request HEX" for every request it reads, so that a test can count
# reconnects and polls.
import argparse
import itertools
import random
import signal
import socket
import socketserver
import struct
import sys
import threading
import time

# Moisture 23.45 %, temperature 26.00 degrees, as the simulated sensor's first two registers hold.
VALUES = [0x0929, 0x0A28]


def crc16(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return struct.pack("<H", crc)  # low byte first on the wire


def pdu_answer(request_pdu):
    """The sound answer's PDU to a read request's PDU (function, start, count)."""
    function, _start, count = struct.unpack(">BHH", request_pdu[:5])
    count = min(count, 125)
    values = [VALUES[i % len(VALUES)] for i in range(count)]
    return bytes([function, 2 * count]) + struct.pack(">%dH" % count, *values)


def rtu_answer(request):
    frame = request[:1] + pdu_answer(request[1:6])
    return frame + crc16(frame)


def mbap_answer(request, transaction):
    pdu = pdu_answer(request[7:12])
    return struct.pack(">HHHB", transaction, 0, len(pdu) + 1, request[6]) + pdu


def say(text):
    print(text, file=sys.stderr, flush=True)


class Requests:
    """Reads requests off a connection: RTU frames of 8 bytes (kt-sensor reads and single writes
    are), or MBAP ADUs as their header's length says."""

    def __init__(self, stream, framing):
        self.stream = stream
        self.framing = framing

    def exact(self, size):
        data = b""
        while len(data) < size:
            piece = self.stream.read(size - len(data))
            if not piece:
                return None
            data += piece
        return data

    def next(self):
        if self.framing == "rtu":
            request = self.exact(8)
        else:
            header = self.exact(7)
            body = header and self.exact(max(struct.unpack(">H", header[4:6])[0] - 1, 0))
            request = header + body if body is not None else None
        if request is not None:
            say("request " + request.hex(" "))
        return request


class Peer(socketserver.StreamRequestHandler):
    connections = 0
    lock = threading.Lock()

    def handle(self):
        with Peer.lock:
            Peer.connections += 1
            say("connection %d" % Peer.connections)
        self.requests = Requests(self.rfile, self.server.framing)
        try:
            getattr(self, self.server.mode)()
        except OSError:
            pass  # the client went away: that ends every mode

    def keep_reading(self, each=lambda request: None):
        """Reads requests in a thread of their own while this one writes."""

        def run():
            try:
                while (request := self.requests.next()) is not None:
                    each(request)
            except OSError:
                pass

        threading.Thread(target=run, daemon=True).start()

    def flood(self):
        if self.requests.next() is None:
            return
        self.keep_reading()
        rng = random.Random(7416)
        pattern = bytes(rng.randrange(256) for _ in range(64 * 1024))
        for at in itertools.cycle(range(0, len(pattern), 4096)):
            self.wfile.write(pattern[at:at + 4096])

    def stale(self):
        request = self.requests.next()
        if request is None:
            return
        latest = [request]
        self.keep_reading(lambda later: latest.__setitem__(0, later))
        while True:
            request = latest[0]
            # One behind the request's identifier: what a gateway that mixed up its queue sends. A
            # thousand to a write, so that the socket rather than this loop sets the pace.
            stale = (struct.unpack(">H", request[:2])[0] - 1) & 0xFFFF
            self.wfile.write(mbap_answer(request, stale) * 1000)

    def drop(self):
        request = self.requests.next()
        if request is None:
            return
        whole = rtu_answer(request) if self.server.framing == "rtu" else mbap_answer(
            request, struct.unpack(">H", request[:2])[0])
        self.wfile.write(whole[:7])
        # Closed without lingering, as a gateway that restarts in the middle of an answer.
        self.connection.shutdown(socket.SHUT_RDWR)

    def badheader(self):
        while (request := self.requests.next()) is not None:
            self.wfile.write(request[:2] + bytes.fromhex("0000 FFFF") + request[6:7] + bytes.fromhex("03 04 09 29"))

    def drip(self):
        while (request := self.requests.next()) is not None:
            for byte in rtu_answer(request):
                self.wfile.write(bytes([byte]))
                time.sleep(0.5)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True, choices=["flood", "stale", "drop", "badheader", "drip"])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--framing", choices=["rtu", "mbap"],
                        help="for drop: RTU over TCP or Modbus TCP (the default); the others have their own")
    args = parser.parse_args()
    # Whatever the parent left for SIGTERM, it ends this process at once, its threads with it.
    signal.signal(signal.SIGTERM, signal.SIG_DFL)

    own = {"flood": "rtu", "drip": "rtu", "stale": "mbap", "badheader": "mbap", "drop": "mbap"}
    server = Server(("127.0.0.1", args.port), Peer)
    server.mode = args.mode
    server.framing = args.framing or own[args.mode]
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A peer of the network message pipe on loopback, written apart from it:
frames are built and read here with struct's big-endian 32-bit length.

    pipe_peer.py MODE PORT [ARGUMENTS]

connects to 127.0.0.1:PORT (or listens there first with `listen`) and
plays one part, printing what it read as JSON on standard output:

  send HEX[,HEX...] CHUNKS   frames the messages, sends the stream in
                             pieces of the given sizes ("4,3,7"; the rest
                             in one piece) with a pause between them, then
                             reads until the other side closes
  raw HEX                    sends the bytes as they are, then reads until
                             the other side closes; prints {"closed": true}
  close HEX                  sends the bytes ("-" for none) and closes at once
  partial LENGTH SENT        announces a message of LENGTH bytes, sends SENT of
                             them, then waits for the other side to close;
                             prints {"closed": ...}
  trickle LENGTH PAUSE       announces a message of LENGTH bytes and sends
                             them one at a time, PAUSE seconds apart, until the
                             other side closes or all are sent; prints how many
                             went and whether it was closed before the end
  read COUNT [DELAY]         after DELAY seconds (a slow reader with a small
                             receive buffer), reads COUNT messages; prints
                             their lengths and SHA-256 digests
  listen MODE ...            listens on PORT (0: any free one, printed first
                             as a line "port N"), accepts one connection,
                             then plays MODE on it
"""

import hashlib
import json
import select
import socket
import struct
import sys
import time


def frame(payload: bytes) -> bytes:
    return struct.pack(">I", len(payload)) + payload


def read_exactly(connection: socket.socket, count: int) -> bytes | None:
    data = bytearray(count)
    view = memoryview(data)
    at = 0
    while at < count:
        received = connection.recv_into(view[at:])
        if received == 0:
            return None
        at += received
    return bytes(data)


def read_message(connection: socket.socket) -> bytes | None:
    header = read_exactly(connection, 4)
    if header is None:
        return None
    return read_exactly(connection, struct.unpack(">I", header)[0])


def wait_for_close(connection: socket.socket) -> bool:
    connection.settimeout(20)
    try:
        while connection.recv(65536):
            pass
        return True
    except ConnectionResetError:
        return True  # closed with bytes still unread: the kernel resets
    except socket.timeout:
        return False


def send(connection: socket.socket, arguments: list[str]) -> dict:
    messages = [bytes.fromhex(text) for text in arguments[0].split(",")] if arguments[0] != "-" else []
    stream = b"".join(frame(message) for message in messages)
    sizes = [int(size) for size in arguments[1].split(",")] if len(arguments) > 1 and arguments[1] else []
    at = 0
    for size in sizes:
        connection.sendall(stream[at:at + size])
        at += size
        time.sleep(0.05)
    connection.sendall(stream[at:])
    return {"sent": len(stream), "closed": wait_for_close(connection)}


def raw(connection: socket.socket, arguments: list[str]) -> dict:
    connection.sendall(bytes.fromhex(arguments[0]))
    return {"closed": wait_for_close(connection)}


def read(connection: socket.socket, arguments: list[str]) -> dict:
    time.sleep(float(arguments[1]) if len(arguments) > 1 else 0.0)
    connection.settimeout(30)
    messages = []
    for _ in range(int(arguments[0])):
        message = read_message(connection)
        if message is None:
            break
        messages.append({"length": len(message), "sha256": hashlib.sha256(message).hexdigest()})
    return {"messages": messages}


def close(connection: socket.socket, arguments: list[str]) -> dict:
    connection.sendall(bytes.fromhex(arguments[0]) if arguments[0] != "-" else b"")
    return {}


def partial(connection: socket.socket, arguments: list[str]) -> dict:
    try:
        connection.sendall(struct.pack(">I", int(arguments[0])) + bytes(int(arguments[1])))
    except (BrokenPipeError, ConnectionResetError):
        return {"closed": True}  # closed before all went
    return {"closed": wait_for_close(connection)}


def closed_within(connection: socket.socket, seconds: float) -> bool:
    if not select.select([connection], [], [], seconds)[0]:
        return False
    try:
        return connection.recv(65536) == b""
    except ConnectionResetError:
        return True


def trickle(connection: socket.socket, arguments: list[str]) -> dict:
    length, pause = int(arguments[0]), float(arguments[1])
    sent = 0
    try:
        connection.sendall(struct.pack(">I", length))
        while sent < length:
            if closed_within(connection, pause):
                return {"sent": sent, "closed": True}
            connection.sendall(b"\x01")
            sent += 1
    except (BrokenPipeError, ConnectionResetError):
        return {"sent": sent, "closed": True}
    return {"sent": sent, "closed": False}


PARTS = {"send": send, "raw": raw, "read": read, "close": close, "partial": partial, "trickle": trickle}


def play(connection: socket.socket, mode: str, arguments: list[str]) -> None:
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    print(json.dumps(PARTS[mode](connection, arguments)), flush=True)
    connection.close()


def main() -> int:
    mode, port, arguments = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    if mode == "listen":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", port))
        listener.listen(1)
        print(f"port {listener.getsockname()[1]}", flush=True)
        listener.settimeout(30)
        connection, _ = listener.accept()
        play(connection, arguments[0], arguments[1:])
        return 0
    connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if mode == "read":
        # A small receive buffer, so the sender meets a full socket.
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    connection.connect(("127.0.0.1", port))
    play(connection, mode, arguments)
    return 0


if __name__ == "__main__":
    sys.exit(main())

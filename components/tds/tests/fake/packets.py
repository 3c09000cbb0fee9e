"""TDS packets: an 8-byte header (type, status, big-endian length, spid,
packet id, window) and a payload; a message is packets up to the one whose
status has the end-of-message bit."""
import struct

HEADER = 8
EOM = 0x01
PRELOGIN, SQLBATCH, RPC, REPLY, LOGIN7, SSPI = 0x12, 0x01, 0x03, 0x04, 0x10, 0x11


def read_packet(channel):
    """(type, status, payload) of the next packet, or None at the end."""
    header = channel.read(HEADER)
    if header is None:
        return None
    ptype, status, length = struct.unpack(">BBH", header[:4])
    if length < HEADER:
        raise ValueError("packet length %d" % length)
    payload = channel.read(length - HEADER)
    if payload is None:
        return None
    return ptype, status, payload


def read_message(channel):
    """(type, payload) of the next whole message, or None at the end."""
    body = b""
    while True:
        packet = read_packet(channel)
        if packet is None:
            return None
        ptype, status, payload = packet
        body += payload
        if status & EOM:
            return ptype, body


def frame(ptype, payload, size=4096):
    out = b""
    room = size - HEADER
    chunks = [payload[i:i + room] for i in range(0, len(payload), room)] or [b""]
    for n, chunk in enumerate(chunks):
        status = EOM if n == len(chunks) - 1 else 0
        out += struct.pack(">BBHHBB", ptype, status, len(chunk) + HEADER, 0, (n + 1) % 256, 0) + chunk
    return out

"""The pre-login exchange: an option table (token, big-endian offset and
length) ended by 0xFF, then the options' data."""
import struct

VERSION, ENCRYPTION, INSTOPT, THREADID, MARS = 0, 1, 2, 3, 4
ENCRYPT_OFF, ENCRYPT_ON, ENCRYPT_NOT_SUP, ENCRYPT_REQ = 0, 1, 2, 3


def parse(payload):
    options, i = {}, 0
    while payload[i] != 0xFF:
        token, offset, length = struct.unpack(">BHH", payload[i:i + 5])
        options[token] = payload[offset:offset + length]
        i += 5
    return options


def build(encryption):
    items = [(VERSION, bytes([16, 0, 0x10, 0x00, 0, 0])), (ENCRYPTION, bytes([encryption])),
             (INSTOPT, b"\x00"), (THREADID, b""), (MARS, b"\x00")]
    offset = len(items) * 5 + 1
    table, data = b"", b""
    for token, value in items:
        table += struct.pack(">BHH", token, offset + len(data), len(value))
        data += value
    return table + b"\xff" + data


def answer_for(client_value, mode):
    """What the server answers the client's ENCRYPTION value, by the server's mode."""
    if mode == "notsup":
        return ENCRYPT_NOT_SUP
    if mode == "off":
        return ENCRYPT_OFF
    return ENCRYPT_ON if client_value in (ENCRYPT_ON, ENCRYPT_REQ) else ENCRYPT_REQ

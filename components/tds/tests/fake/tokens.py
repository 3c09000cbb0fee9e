"""The server's tokens, built from plain Python values."""
import struct

COLLATION = bytes.fromhex("0904d00034")  # Latin1_General, code page 1252


def b_varchar(text):
    data = text.encode("utf-16-le")
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def done(count=None, status=0, token=0xFD):
    if count is not None:
        status |= 0x10
    return struct.pack("<BHHQ", token, status, 0xC1, count or 0)


def message(number, text, state=1, severity=16, server="fake", procedure="", line=1, token=0xAA):
    body = struct.pack("<iBB", number, state, severity) + us_varchar(text) + b_varchar(server) + \
        b_varchar(procedure) + struct.pack("<i", line)
    return struct.pack("<BH", token, len(body)) + body


def error(number, text, **kw):
    """An error and the DONE that reports it."""
    return message(number, text, **kw) + done(status=0x02)


def info(text, number=0):
    return message(number, text, state=1, severity=0, token=0xAB)


def env_text(kind, new, old=""):
    body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return struct.pack("<BH", 0xE3, len(body)) + body


def env_bytes(kind, new, old=b""):
    body = bytes([kind]) + bytes([len(new)]) + new + bytes([len(old)]) + old
    return struct.pack("<BH", 0xE3, len(body)) + body


def routing(host, port):
    value = struct.pack("<BH", 0, port) + us_varchar(host)
    body = bytes([20]) + struct.pack("<H", len(value)) + value + b"\x00\x00"
    return struct.pack("<BH", 0xE3, len(body)) + body


def loginack(version=0x74000004):
    body = bytes([1]) + struct.pack(">I", version) + b_varchar("Microsoft SQL Server") + bytes([16, 0, 0x10, 0x00])
    return struct.pack("<BH", 0xAD, len(body)) + body


def colmetadata(columns):
    """columns: (name, column type from types.py)."""
    out = struct.pack("<BH", 0x81, len(columns))
    for name, kind in columns:
        out += struct.pack("<IH", 0, 0x01) + kind.info + b_varchar(name)
    return out


def row(columns, values):
    """A ROW, or an NBCROW when a value is None."""
    kinds = [k for _, k in columns]
    if any(v is None for v in values):
        bitmap = bytearray((len(values) + 7) // 8)
        body = b""
        for i, (kind, v) in enumerate(zip(kinds, values)):
            if v is None:
                bitmap[i // 8] |= 1 << (i % 8)
            else:
                body += kind.encode(v)
        return b"\xd2" + bytes(bitmap) + body
    return b"\xd1" + b"".join(kind.encode(v) for kind, v in zip(kinds, values))


def result(columns, rows, final=False):
    out = colmetadata(columns) + b"".join(row(columns, r) for r in rows)
    return out + done(count=len(rows), status=0 if final else 0x01)


def sspi(token):
    """The server's next security token of an integrated login."""
    return struct.pack("<BH", 0xED, len(token)) + token

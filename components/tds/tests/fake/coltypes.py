"""Column types: each has its TYPE_INFO bytes and an encoder of one value
(its length prefix included)."""
import struct
import uuid
from datetime import date

from tokens import COLLATION


class Kind:
    def __init__(self, info, encode):
        self.info, self.encode = info, encode


def _plp(data):
    if data is None:
        return b"\xff" * 8
    chunks = struct.pack("<I", len(data)) + data if data else b""
    return struct.pack("<Q", len(data)) + chunks + b"\x00\x00\x00\x00"


def intn(size):
    return Kind(bytes([0x26, size]), lambda v: bytes([size]) + v.to_bytes(size, "little", signed=size > 1))


def int4():
    return Kind(b"\x38", lambda v: struct.pack("<i", v))


def bitn():
    return Kind(b"\x68\x01", lambda v: b"\x01" + bytes([1 if v else 0]))


def fltn(size):
    return Kind(bytes([0x6D, size]), lambda v: bytes([size]) + struct.pack("<f" if size == 4 else "<d", v))


def moneyn(size):
    def enc(ten_thousandths):
        if size == 4:
            return b"\x04" + struct.pack("<i", ten_thousandths)
        u = ten_thousandths & 0xFFFFFFFFFFFFFFFF
        return b"\x08" + struct.pack("<II", u >> 32, u & 0xFFFFFFFF)
    return Kind(bytes([0x6E, size]), enc)


def days_1900(d):
    return (d - date(1900, 1, 1)).days


def datetimen(size):
    def enc(v):  # (date, three-hundredths or minutes since midnight)
        d, part = v
        if size == 8:
            return b"\x08" + struct.pack("<iI", days_1900(d), part)
        return b"\x04" + struct.pack("<HH", days_1900(d), part)
    return Kind(bytes([0x6F, size]), enc)


def decimaln(precision, scale):
    size = 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17

    def enc(scaled):
        return bytes([size, 0 if scaled < 0 else 1]) + abs(scaled).to_bytes(size - 1, "little")
    return Kind(bytes([0x6A, size, precision, scale]), enc)


def guid():
    return Kind(b"\x24\x10", lambda v: b"\x10" + uuid.UUID(v).bytes_le)


def _days_1(d):
    return (d - date(1, 1, 1)).days.to_bytes(3, "little")


def _time_len(scale):
    return 3 if scale <= 2 else 4 if scale <= 4 else 5


def daten():
    return Kind(b"\x28", lambda d: b"\x03" + _days_1(d))


def timen(scale):
    n = _time_len(scale)
    return Kind(bytes([0x29, scale]), lambda inc: bytes([n]) + inc.to_bytes(n, "little"))


def datetime2n(scale):
    n = _time_len(scale)
    return Kind(bytes([0x2A, scale]), lambda v: bytes([n + 3]) + v[1].to_bytes(n, "little") + _days_1(v[0]))


def datetimeoffsetn(scale):
    """Values: (UTC date, increments since UTC midnight, offset minutes)."""
    n = _time_len(scale)
    return Kind(bytes([0x2B, scale]),
                lambda v: bytes([n + 5]) + v[1].to_bytes(n, "little") + _days_1(v[0]) + struct.pack("<h", v[2]))


def nvarchar(chars=4000):
    def enc(text):
        data = text.encode("utf-16-le")
        return struct.pack("<H", len(data)) + data
    return Kind(b"\xe7" + struct.pack("<H", chars * 2) + COLLATION, enc)


def nvarchar_max():
    return Kind(b"\xe7\xff\xff" + COLLATION, lambda text: _plp(text.encode("utf-16-le")))


def varchar(chars=8000):
    def enc(text):
        data = text.encode("cp1252")
        return struct.pack("<H", len(data)) + data
    return Kind(b"\xa7" + struct.pack("<H", chars) + COLLATION, enc)


def varbinary(size=8000):
    return Kind(b"\xa5" + struct.pack("<H", size), lambda data: struct.pack("<H", len(data)) + data)


def xml():
    return Kind(b"\xf1\x00", lambda text: _plp(text.encode("utf-16-le")))


def text():
    def enc(value):
        data = value.encode("cp1252")
        return b"\x10" + b"\x00" * 16 + b"\x00" * 8 + struct.pack("<I", len(data)) + data
    table = b"\x01" + struct.pack("<H", 1) + "t".encode("utf-16-le")
    return Kind(b"\x23" + struct.pack("<I", 2147483647) + COLLATION + table, enc)


def variant_int():
    return Kind(b"\x62" + struct.pack("<I", 8016),
                lambda v: struct.pack("<I", 6) + b"\x38\x00" + struct.pack("<i", v))

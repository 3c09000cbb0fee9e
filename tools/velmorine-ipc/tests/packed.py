"""Reads the packed reply encoding (components/ipc/include/ipc/packed_value.hpp)
that sql_select and sql_query answer with, into Python values."""
import base64
import struct

SCALARS = {3: "<b", 4: "<B", 5: "<h", 6: "<H", 7: "<i", 8: "<I", 9: "<f", 10: "<q", 11: "<Q", 12: "<d"}
COUNTS = {0: "<B", 1: "<H", 2: "<I"}


def decode(text):
    data = base64.b64decode(text)
    value, at = _value(data, 0)
    if at != len(data):
        raise ValueError("%d bytes after the value" % (len(data) - at))
    return value


def _count(data, at, form):
    fmt = COUNTS[form]
    return struct.unpack_from(fmt, data, at)[0], at + struct.calcsize(fmt)


def _value(data, at):
    tag = data[at]
    at += 1
    if tag == 0:
        return None, at
    if tag in (1, 2):
        return tag == 1, at
    if tag in SCALARS:
        fmt = SCALARS[tag]
        return struct.unpack_from(fmt, data, at)[0], at + struct.calcsize(fmt)
    kind, form = divmod(tag - 13, 3)
    n, at = _count(data, at, form)
    if kind == 0:
        return data[at:at + n].decode("utf-8"), at + n
    if kind == 1:
        return bytes(data[at:at + n]), at + n
    if kind == 2:
        items = []
        for _ in range(n):
            v, at = _value(data, at)
            items.append(v)
        return items, at
    out = {}
    for _ in range(n):
        k, at = _value(data, at)
        v, at = _value(data, at)
        out[k] = v
    return out, at

"""The LOGIN7 record: a 94-byte fixed part whose offset/length pairs point at
UTF-16 texts after it; the password is scrambled (halves swapped, XOR 0xA5).
An integrated login carries its first security token instead of a user."""
import struct

FIELDS = ["host", "user", "password", "app", "server", "extension", "library", "language", "database"]


def unscramble(data):
    return bytes((((b ^ 0xA5) & 0x0F) << 4) | ((b ^ 0xA5) >> 4) for b in data)


def parse(payload):
    length, version, packet_size = struct.unpack("<III", payload[:12])
    flags1, flags2, type_flags, flags3 = payload[24:28]
    login = {"tds_version": "%08x" % version, "packet_size": packet_size,
             "integrated": bool(flags2 & 0x80), "readonly": bool(type_flags & 0x20)}
    for n, name in enumerate(FIELDS):
        offset, count = struct.unpack("<HH", payload[36 + 4 * n:40 + 4 * n])
        if name == "extension":
            continue
        raw = payload[offset:offset + 2 * count]
        if name == "password":
            raw = unscramble(raw)
        login[name] = raw.decode("utf-16-le", "replace")
    sspi_offset, sspi_length = struct.unpack("<HH", payload[78:82])
    if sspi_length == 0xFFFF:  # the long form: the length is in the last fixed field
        sspi_length = struct.unpack("<I", payload[90:94])[0]
    login["sspi_bytes"] = sspi_length
    login["sspi"] = payload[sspi_offset:sspi_offset + sspi_length]
    return login

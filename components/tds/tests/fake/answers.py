"""What the fake server answers each request: canned results for the texts
the tests send, a small table of keys for writes and transactions (with
XACT_ABORT on, an error ends the open transaction and undoes it), and local
temporary tables that live as long as their scope."""
import re
import struct
from datetime import date

import tokens as t
import coltypes as k

VERSION = "Microsoft SQL Server 2022 (fake TDS server for tests)"

# Every value kind once, then a row of NULLs.
TYPE_COLUMNS = [
    ("tiny", k.intn(1), 200), ("small", k.intn(2), -2), ("int", k.int4(), 7), ("big", k.intn(8), -5000000000),
    ("real", k.fltn(4), 1.5), ("float", k.fltn(8), 2.25), ("money", k.moneyn(8), 123456),
    ("smallmoney", k.moneyn(4), -15000), ("bit", k.bitn(), True), ("text", k.nvarchar(), "x\u00e9"),
    ("ansi", k.varchar(), "caf\u00e9"), ("bin", k.varbinary(), b"\x00\xff"),
    ("id", k.guid(), "6F9619FF-8B86-D011-B42D-00C04FC964FF"),
    ("dec0", k.decimaln(10, 0), 123), ("dec3", k.decimaln(10, 3), -5),
    ("dec38", k.decimaln(38, 0), 10 ** 38 - 1),
    ("dt", k.datetimen(8), (date(2024, 2, 29), (13 * 3600 + 45 * 60 + 10) * 300 + 37)),
    ("sdt", k.datetimen(4), (date(2024, 1, 1), 8 * 60 + 30)),
    ("d", k.daten(), date(1, 1, 1)), ("t0", k.timen(0), 86399), ("t7", k.timen(7), 1),
    ("dt2", k.datetime2n(7), (date(2024, 1, 1), 0)),
    ("dto", k.datetimeoffsetn(0), (date(2024, 1, 1), 4 * 3600 + 30 * 60, 330)),
    ("dtoneg", k.datetimeoffsetn(0), (date(2024, 1, 1), 5400, -60)),
    ("doc", k.xml(), "<a>1</a>"), ("long", k.nvarchar_max(), "y" * 5000), ("old", k.text(), "legacy"),
    ("var", k.variant_int(), 42),
]


class Database:
    """What all connections of one fake server share."""

    def __init__(self):
        self.keys = set()
        self.schemas = set()


class Session:
    def __init__(self, db):
        self.db = db
        self.temp = set()
        self.tx = None  # keys before the open transaction
        self.tx_id = 0
        self.xact_abort = False

    def answer(self, text, rpc):
        scope = set()
        out = b""
        for stmt in split(text):
            part, stop = self.statement(stmt, scope if rpc else self.temp)
            out += part
            if stop:
                out += self.abort_on_error()
                break
        return out + t.done(status=0)

    def abort_on_error(self):
        """With XACT_ABORT on, an error rolls the open transaction back, and
        the server says so with its roll-back ENVCHANGE."""
        if not self.xact_abort or self.tx is None:
            return b""
        self.db.keys, self.tx = self.tx, None
        return t.env_bytes(10, b"", struct.pack("<Q", self.tx_id))

    def statement(self, s, temps):
        """(tokens, stop) for one statement."""
        u = s.upper()
        if u == "SELECT @@VERSION":
            return t.result([("", k.nvarchar())], [[VERSION]]), False
        if u == "SELECT 1 AS A, N'X' AS B":
            return t.result([("a", k.int4()), ("b", k.nvarchar())], [[1, "x"]]), False
        m = re.fullmatch(r"SELECT (\d+) AS (\w+)", s, re.I)
        if m:
            return t.result([(m.group(2), k.int4())], [[int(m.group(1))]]), False
        if u == "SELECT 1 WHERE 1 = 0":
            return t.result([("", k.int4())], []), False
        if u == "SELECT 1/0":
            return t.error(8134, "Divide by zero error encountered.", severity=16, line=1), True
        if u == "SELECT VELMORINE_TYPES":
            cols = [(n, kind) for n, kind, _ in TYPE_COLUMNS]
            return t.result(cols, [[v for _, _, v in TYPE_COLUMNS], [None] * len(cols)]), False
        if u.startswith("PRINT "):
            return t.info(s[6:].strip("'")) + t.done(status=0x01), False
        if u == "SELECT CAST(@@OPTIONS & 16384 AS INT) AS XACT_ABORT":
            return t.result([("xact_abort", k.int4())], [[16384 if self.xact_abort else 0]]), False
        if u in ("SET XACT_ABORT ON", "SET XACT_ABORT OFF"):
            self.xact_abort = u.endswith("ON")
            return t.done(status=0x01), False
        if u.startswith("SET ") or u == "" or u.startswith("USE "):
            return t.done(status=0x01), False
        m = re.fullmatch(r"UPDATE \w+ SET .*", s, re.I)
        if m:
            return t.done(count=5, status=0x01), False
        if u == "BEGIN TRANSACTION":
            self.tx = set(self.db.keys)
            self.tx_id += 1
            return t.env_bytes(8, struct.pack("<Q", self.tx_id)) + t.done(status=0x01), False
        if u == "COMMIT TRANSACTION":
            if self.tx is None:
                return t.error(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."), True
            self.tx = None
            return t.env_bytes(9, b"", struct.pack("<Q", self.tx_id)) + t.done(status=0x01), False
        if u == "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION":
            if self.tx is not None:
                self.db.keys, self.tx = self.tx, None
                return t.env_bytes(10, b"", struct.pack("<Q", self.tx_id)) + t.done(status=0x01), False
            return t.done(status=0x01), False
        m = re.fullmatch(r"INSERT INTO k (?:\(a\)\s*)?VALUES\s*((?:\(\d+\),?\s*)+)", s, re.I)
        if m:
            keys = [int(v) for v in re.findall(r"\d+", m.group(1))]
            if len(keys) > 1:  # the rows of one statement go in together or not at all
                if any(key in self.db.keys for key in keys) or len(set(keys)) != len(keys):
                    return t.error(2627, "Violation of PRIMARY KEY constraint 'PK_k'.", severity=14), True
                self.db.keys.update(keys)
                return t.done(count=len(keys), status=0x01), False
            key = keys[0]
            if key in self.db.keys:
                return t.error(2627, "Violation of PRIMARY KEY constraint 'PK_k'. Cannot insert duplicate key in "
                               "object 'dbo.k'. The duplicate key value is (%d)." % key, severity=14), True
            self.db.keys.add(key)
            return t.done(count=1, status=0x01), False
        if u == "SELECT COUNT(*) AS N FROM K":
            return t.result([("n", k.int4())], [[len(self.db.keys)]]), False
        if u == "DELETE FROM K":
            n = len(self.db.keys)
            self.db.keys.clear()
            return t.done(count=n, status=0x01), False
        m = re.fullmatch(r"CREATE SCHEMA (\w+)", s, re.I)
        if m:
            name = m.group(1).lower()
            if name in self.db.schemas:
                return t.error(2714, "There is already an object named '%s' in the database." % name), True
            self.db.schemas.add(name)
            return t.done(status=0x01), False
        m = re.fullmatch(r"SELECT COUNT\(\*\) AS N FROM SYS.SCHEMAS WHERE NAME = '(\w+)'", s, re.I)
        if m:
            return t.result([("n", k.int4())], [[1 if m.group(1).lower() in self.db.schemas else 0]]), False
        m = re.fullmatch(r"CREATE TABLE (#\w+) \(a int\)", s, re.I)
        if m:
            temps.add(m.group(1).lower())
            return t.done(status=0x01), False
        m = re.fullmatch(r"SELECT \* FROM (#\w+)", s, re.I)
        if m:
            if m.group(1).lower() in self.temp or m.group(1).lower() in temps:
                return t.result([("a", k.int4())], []), False
            return t.error(208, "Invalid object name '%s'." % m.group(1)), True
        return t.error(102, "Incorrect syntax near '%s'." % s.split()[-1] if s.split() else s, severity=15), True


def split(text):
    """Statements on ';' (the texts the tests send hold no quoted ';' or
    '--'), with '--' comments dropped."""
    lines = [line.split("--")[0] for line in text.split("\n")]
    parts = [p.strip() for p in "\n".join(lines).split(";")]
    return [p for p in parts if p] or [""]

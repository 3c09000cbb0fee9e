"""Loopback stand-ins for the SQL services that cannot run here: rqlite's HTTP
API and the remote Turso pipeline protocol, each backed by a real SQLite
database (so the SQL really runs); Cloudflare D1 and Workers Analytics Engine
behind their REST envelopes, also on SQLite; R2 SQL's envelopes from canned
replies. Every fake records the requests it saw and checks the credentials
it was given."""
import base64, http.server, json, sqlite3, threading, time


def split_statements(text):
    """The statements of a text, the way SQLite reads them."""
    out, current = [], ""
    for part in text.split(";"):
        current += part + ";"
        if sqlite3.complete_statement(current):
            if current.strip(" \t\r\n;"):
                out.append(current.strip())
            current = ""
    if current.strip(" \t\r\n;"):
        out.append(current.strip().rstrip(";"))
    return out


def type_name(v):
    return {int: "integer", float: "real", str: "text", bytes: "blob", type(None): ""}[type(v)]


class Fake(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, auth):
        super().__init__(("127.0.0.1", 0), Handler)
        self.auth, self.seen, self.lock = auth, [], threading.Lock()
        self.db = sqlite3.connect(":memory:", check_same_thread=False, isolation_level=None)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def base(self):
        return "http://127.0.0.1:%d" % self.server_address[1]

    def run(self, sql):
        """(columns, rows, changes) of one statement."""
        cur = self.db.execute(sql)
        rows = cur.fetchall()
        columns = [d[0] for d in cur.description] if cur.description else []
        return columns, rows, (cur.rowcount if cur.rowcount >= 0 and not cur.description else 0)

    def answer(self, method, path, headers, body):
        raise NotImplementedError


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_one(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n).decode() if n else ""
        headers = {k.lower(): v for k, v in self.headers.items()}
        with self.server.lock:
            self.server.seen.append((self.command, self.path, headers, body))
            if self.server.auth is not None and headers.get("authorization") != self.server.auth:
                status, text = 401, ""
            else:
                status, text = self.server.answer(self.command, self.path, headers, body)
        data = text.encode() if isinstance(text, str) else json.dumps(text).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST = handle_one


class Rqlite(Fake):
    def cell(self, v, blob_array):
        return list(v) if isinstance(v, bytes) and blob_array else v

    def result(self, sql, blob_array, timings):
        start = time.perf_counter()
        try:
            columns, rows, changes = self.run(sql)
        except sqlite3.Error as e:
            return {"error": str(e)}
        out = {}
        if columns:
            out["columns"] = columns
            out["types"] = [type_name(rows[0][i]) if rows else "" for i in range(len(columns))]
            out["values"] = [[self.cell(v, blob_array) for v in row] for row in rows]
        else:
            out["last_insert_id"] = self.db.execute("SELECT last_insert_rowid()").fetchone()[0]
            out["rows_affected"] = changes
        if timings:
            out["time"] = time.perf_counter() - start
        return out

    def answer(self, method, path, headers, body):
        if path == "/status":
            return 200, {"build": {"version": "v8.36.0", "commit": "fake"},
                         "store": {"sqlite3": {"version": sqlite3.sqlite_version, "path": ":memory:"}}}
        route, _, query = path.partition("?")
        flags = query.split("&") if query else []
        if route not in ("/db/query", "/db/request", "/db/execute") or method != "POST":
            return 404, "not found"
        statements = json.loads(body)
        results = []
        if "transaction" in flags:
            self.db.execute("BEGIN")
            for sql in statements:
                results.append(self.result(sql, "blob_array" in flags, "timings" in flags))
                if "error" in results[-1]:
                    self.db.execute("ROLLBACK")
                    return 200, {"results": results}
            self.db.execute("COMMIT")
        else:
            results = [self.result(sql, "blob_array" in flags, "timings" in flags) for sql in statements]
        return 200, {"results": results}


class TursoPipeline(Fake):
    """Turso's HTTP pipeline protocol (Hrana over HTTP, version 2): POST
    /v2/pipeline with a baton naming an open stream, its requests (execute,
    batch, sequence, describe, store_sql, close_sql, get_autocommit, close)
    answered in order. Each stream has a SQLite connection of its own on one
    database file, so an interactive transaction lives from one pipeline to
    the next until its stream is closed; a pipeline that does not close its
    stream gets a baton to go on with."""

    def __init__(self, auth):
        import tempfile
        self.folder = tempfile.TemporaryDirectory()
        self.path = self.folder.name + "/turso.db"
        self.streams, self.next_baton = {}, 0
        super().__init__(auth)
        self.db = self.connect()

    def connect(self):
        db = sqlite3.connect(self.path, check_same_thread=False, isolation_level=None, timeout=0)
        db.execute("PRAGMA journal_mode=WAL")
        return db

    def value(self, v):
        if v is None:
            return {"type": "null"}
        if isinstance(v, int):
            return {"type": "integer", "value": str(v)}
        if isinstance(v, float):
            return {"type": "float", "value": v}
        if isinstance(v, bytes):
            return {"type": "blob", "base64": base64.b64encode(v).decode().rstrip("=")}
        return {"type": "text", "value": v}

    def argument(self, v):
        kind = v["type"]
        if kind == "null":
            return None
        if kind == "integer":
            return int(v["value"])
        if kind == "float":
            return float(v["value"])
        if kind == "text":
            return v["value"]
        if kind == "blob":
            text = v["base64"]
            return base64.b64decode(text + "=" * (-len(text) % 4))
        raise ValueError("unknown value type %r" % kind)

    def bindings(self, stmt):
        args = [self.argument(v) for v in stmt.get("args") or []]
        named = {}
        for a in stmt.get("named_args") or []:
            name = a["name"]
            # Python's sqlite3 looks a name up without its prefix (":", "@", "$").
            named[name[1:] if name[:1] in ":@$" else name] = self.argument(a["value"])
        if args and named:
            raise ValueError("positional and named arguments together")
        return named if named else args

    def sql_of(self, stream, request):
        if request.get("sql") is not None:
            return request["sql"]
        return stream["sqls"][request["sql_id"]]

    def execute(self, stream, stmt):
        start = time.perf_counter()
        db = stream["db"]
        cur = db.execute(self.sql_of(stream, stmt), self.bindings(stmt))
        rows = cur.fetchall() if cur.description else []
        changes = cur.rowcount if cur.rowcount >= 0 and not cur.description else 0
        want_rows = stmt.get("want_rows", True)
        return {
            "cols": [{"name": d[0], "decltype": None} for d in cur.description or []],
            "rows": [[self.value(v) for v in row] for row in rows] if want_rows else [],
            "affected_row_count": changes,
            "last_insert_rowid": str(cur.lastrowid) if cur.lastrowid else None,
            "replication_index": None, "rows_read": len(rows), "rows_written": changes,
            "query_duration_ms": (time.perf_counter() - start) * 1000}

    def error(self, e):
        code = getattr(e, "sqlite_errorname", None) or "SQLITE_ERROR"
        return {"message": str(e), "code": code}

    def holds(self, cond, results, errors, db):
        kind = cond["type"]
        if kind == "ok":
            return results[cond["step"]] is not None
        if kind == "error":
            return errors[cond["step"]] is not None
        if kind == "not":
            return not self.holds(cond["cond"], results, errors, db)
        if kind == "and":
            return all(self.holds(c, results, errors, db) for c in cond["conds"])
        if kind == "or":
            return any(self.holds(c, results, errors, db) for c in cond["conds"])
        if kind == "is_autocommit":
            return not db.in_transaction
        raise ValueError("unknown condition type %r" % kind)

    def batch(self, stream, batch):
        results, errors = [], []
        for step in batch["steps"]:
            cond = step.get("condition")
            if cond is not None and not self.holds(cond, results, errors, stream["db"]):
                results.append(None)
                errors.append(None)
                continue
            try:
                results.append(self.execute(stream, step["stmt"]))
                errors.append(None)
            except sqlite3.Error as e:
                results.append(None)
                errors.append(self.error(e))
        return {"step_results": results, "step_errors": errors}

    def step(self, stream, request):
        kind = request["type"]
        try:
            if kind == "execute":
                return {"type": "ok", "response": {"type": "execute", "result": self.execute(stream, request["stmt"])}}
            if kind == "batch":
                return {"type": "ok", "response": {"type": "batch", "result": self.batch(stream, request["batch"])}}
            if kind == "sequence":
                for sql in split_statements(self.sql_of(stream, request)):
                    stream["db"].execute(sql)
                return {"type": "ok", "response": {"type": "sequence"}}
            if kind == "describe":
                cur = stream["db"].execute("EXPLAIN " + self.sql_of(stream, request))
                cur.fetchall()
                return {"type": "ok", "response": {"type": "describe", "result": {
                    "params": [], "cols": [], "is_explain": False, "is_readonly": False}}}
            if kind == "store_sql":
                stream["sqls"][request["sql_id"]] = request["sql"]
                return {"type": "ok", "response": {"type": "store_sql"}}
            if kind == "close_sql":
                stream["sqls"].pop(request["sql_id"], None)
                return {"type": "ok", "response": {"type": "close_sql"}}
            if kind == "get_autocommit":
                return {"type": "ok", "response": {"type": "get_autocommit",
                                                   "is_autocommit": not stream["db"].in_transaction}}
            if kind == "close":
                stream["closed"] = True
                return {"type": "ok", "response": {"type": "close"}}
            return {"type": "error", "error": {"message": "unknown request type %r" % kind, "code": "UNKNOWN"}}
        except sqlite3.Error as e:
            return {"type": "error", "error": self.error(e)}
        except (KeyError, TypeError, ValueError) as e:
            return {"type": "error", "error": {"message": "malformed request: %s" % e, "code": "PROTO"}}

    def answer(self, method, path, headers, body):
        if method == "GET" and path == "/v2":
            return 200, {}
        if method != "POST" or path != "/v2/pipeline":
            return 404, "not found"
        request = json.loads(body)
        baton = request.get("baton")
        if baton is None:
            stream = {"db": self.connect(), "sqls": {}, "closed": False}
        elif baton in self.streams:
            stream = self.streams.pop(baton)
        else:
            return 400, {"message": "The stream has expired due to inactivity", "code": "STREAM_EXPIRED"}
        results = [self.step(stream, r) for r in request["requests"]]
        if stream["closed"]:
            if stream["db"].in_transaction:
                stream["db"].execute("ROLLBACK")
            stream["db"].close()
            baton = None
        else:
            self.next_baton += 1
            baton = "baton-%d" % self.next_baton
            self.streams[baton] = stream
        return 200, {"baton": baton, "base_url": None, "results": results}


class CloudflareApi(Fake):
    """D1's raw query endpoint (the statements of one request as one batch
    that is applied whole or not at all) and the Workers Analytics Engine SQL
    endpoint, on one SQLite database, under the account and database ids
    given (as the encoded path segments must name them)."""

    def __init__(self, auth, account, database):
        super().__init__(auth)
        self.account, self.database = account, database
        self.db.create_function("now", 0, lambda: "2026-12-15 21:00:00")

    def d1(self, body):
        statements = split_statements(json.loads(body)["sql"])
        results = []
        self.db.execute("BEGIN")
        try:
            for sql in statements:
                columns, rows, changes = self.run(sql)
                results.append({"results": {"columns": columns,
                                            "rows": [[list(v) if isinstance(v, bytes) else v for v in r] for r in rows]},
                                "meta": {"changes": changes, "duration": 0.5, "rows_read": len(rows)},
                                "success": True})
            self.db.execute("COMMIT")
        except sqlite3.Error as e:
            self.db.execute("ROLLBACK")
            return 400, {"result": [], "success": False, "messages": [],
                         "errors": [{"code": 7500, "message": "%s: SQLITE_ERROR" % e}]}
        return 200, {"result": results, "success": True, "errors": [], "messages": []}

    def analytics(self, body):
        try:
            columns, rows, _ = self.run(body)
        except sqlite3.Error as e:
            return 422, "%s" % e
        types = [{int: "UInt64", float: "Float64", str: "String"}.get(type(rows[0][i]) if rows else str, "String")
                 for i in range(len(columns))]
        return 200, {"meta": [{"name": c, "type": t} for c, t in zip(columns, types)],
                     "data": [dict(reversed(list(zip(columns, r)))) for r in rows],
                     "rows": len(rows), "rows_before_limit_at_least": len(rows)}

    def answer(self, method, path, headers, body):
        prefix = "/client/v4/accounts/%s/" % self.account
        if method == "POST" and path == prefix + "d1/database/%s/raw" % self.database:
            return self.d1(body)
        if method == "POST" and path == prefix + "analytics_engine/sql":
            return self.analytics(body)
        return 404, {"errors": [{"code": 7003, "message": "Could not route to %s" % path}], "success": False}


class R2Sql(Fake):
    """R2 SQL's query endpoint for one account and bucket, answering the
    queries it knows with canned envelopes."""

    def __init__(self, auth, account, bucket, replies):
        super().__init__(auth)
        self.path, self.replies = "/api/v1/accounts/%s/r2-sql/query/%s" % (account, bucket), replies

    def answer(self, method, path, headers, body):
        if method != "POST" or path != self.path:
            return 404, {"errors": [{"code": 1000, "message": "not found"}]}
        query = json.loads(body)["query"]
        if query not in self.replies:
            return 400, {"success": False, "errors": [{"code": 40003, "message": "unknown table in %s" % query}]}
        return 200, {"success": True, "errors": [], "messages": [], "result": self.replies[query]}


if __name__ == "__main__":
    # python3 sql_service_fakes.py rqlite|turso|cloudflare AUTH [ACCOUNT DATABASE]: serves one fake,
    # prints its base URL, and stops when the process that started it goes.
    import os, sys
    kind, auth = sys.argv[1], sys.argv[2] or None
    parent = os.getppid()
    fake = {"rqlite": lambda: Rqlite(auth), "turso": lambda: TursoPipeline(auth),
            "cloudflare": lambda: CloudflareApi(auth, sys.argv[3], sys.argv[4])}[kind]()
    print(fake.base(), flush=True)
    while os.getppid() == parent:
        time.sleep(0.2)

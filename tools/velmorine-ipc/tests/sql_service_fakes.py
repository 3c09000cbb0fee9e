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
        # Bytes that are not UTF-8 (a multipart upload's) survive as surrogates.
        body = self.rfile.read(n).decode("utf-8", "surrogateescape") if n else ""
        headers = {k.lower(): v for k, v in self.headers.items()}
        with self.server.lock:
            self.server.seen.append((self.command, self.path, headers, body))
            try:
                if self.server.auth is not None and headers.get("authorization") != self.server.auth:
                    status, text = 401, ""
                else:
                    status, text = self.server.answer(self.command, self.path, headers, body)
                raw = isinstance(text, bytes)
                data = text if raw else text.encode() if isinstance(text, str) else json.dumps(text).encode()
            except Exception as e:  # a fault of the fake: said in a reply, not a dropped connection
                status, raw, data = 500, False, json.dumps({"fake_error": repr(e)}).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream" if raw else "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_POST = do_PUT = do_DELETE = handle_one


class Rqlite(Fake):
    def cell(self, v, blob_array):
        """A BLOB is a list of its byte values when the request asks for
        blob_array, else its bytes in base64, as rqlite answers."""
        if isinstance(v, bytes):
            return list(v) if blob_array else base64.b64encode(v).decode()
        return v

    def result(self, statement, blob_array, timings):
        """One statement: its text, or [text, arguments...] (positional), or
        [text, {name: value}] (named), as rqlite takes them."""
        start = time.perf_counter()
        try:
            if isinstance(statement, list):
                sql, args = statement[0], statement[1:]
                if len(args) == 1 and isinstance(args[0], dict):
                    args = args[0]
                cur = self.db.execute(sql, args)
                rows = cur.fetchall()
                columns = [d[0] for d in cur.description] if cur.description else []
                changes = cur.rowcount if cur.rowcount >= 0 and not cur.description else 0
            else:
                columns, rows, changes = self.run(statement)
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
        if path.partition("?")[0] == "/status":
            return 200, {"build": {"version": "v8.36.0", "commit": "fake"},
                         "store": {"sqlite3": {"version": sqlite3.sqlite_version, "path": ":memory:"}}}
        from urllib.parse import parse_qsl
        route, _, query = path.partition("?")
        # A flag is on when named, bare ("&timings") or with a value ("transaction=true").
        params = dict(parse_qsl(query, keep_blank_values=True))
        flags = [k for k, v in params.items() if v.lower() != "false"]
        if method == "GET" and route == "/db/query" and "q" in params:
            statements = [params["q"]]  # a single query in the URL
        elif route in ("/db/query", "/db/request", "/db/execute") and method == "POST":
            statements = json.loads(body)
        else:
            return 404, "not found"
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


def envelope(result, **extra):
    return dict({"result": result, "success": True, "errors": [], "messages": []}, **extra)


def failure(status, code, message):
    return status, {"result": None, "success": False, "errors": [{"code": code, "message": message}], "messages": []}


class CloudflareApi(Fake):
    """Cloudflare's REST API for one account: D1's raw query endpoint (the
    statements of one request as one batch that is applied whole or not at
    all, bound to the request's params when it has one statement) and the
    Workers Analytics Engine SQL endpoint, on one SQLite database under the
    database id given; and Workers KV, in memory: namespaces (created,
    listed by pages), keys listed by cursor, values with metadata and
    expirations, one at a time (multipart uploads, raw reads) and in bulk.
    The encoded path segments must name the account and the ids."""

    def __init__(self, auth, account, database):
        super().__init__(auth)
        self.account, self.database = account, database
        self.db.create_function("now", 0, lambda: "2026-12-15 21:00:00")
        self.namespaces = {}  # id -> {"title", "keys": {name: {"value": bytes, "metadata", "expiration"}}}

    def d1(self, body):
        request = json.loads(body)
        statements = split_statements(request["sql"])
        params = request.get("params") or []
        if params and len(statements) != 1:
            return failure(400, 7500, "A request with params holds one statement: SQLITE_ERROR")
        results = []
        self.db.execute("BEGIN")
        try:
            for sql in statements:
                cur = self.db.execute(sql, params)
                rows = cur.fetchall()
                columns = [d[0] for d in cur.description] if cur.description else []
                changes = cur.rowcount if cur.rowcount >= 0 and not cur.description else 0
                results.append({"results": {"columns": columns,
                                            "rows": [[list(v) if isinstance(v, bytes) else v for v in r] for r in rows]},
                                "meta": {"changes": changes, "duration": 0.5, "rows_read": len(rows),
                                         "rows_written": changes, "changed_db": changes > 0,
                                         "last_row_id": self.db.execute("SELECT last_insert_rowid()").fetchone()[0],
                                         "size_after": 8192},
                                "success": True})
            self.db.execute("COMMIT")
        except sqlite3.Error as e:
            self.db.execute("ROLLBACK")
            return 400, {"result": [], "success": False, "messages": [],
                         "errors": [{"code": 7500, "message": "%s: SQLITE_ERROR" % e}]}
        return 200, envelope(results)

    def analytics(self, body):
        try:
            columns, rows, _ = self.run(body)
        except sqlite3.Error as e:
            return 422, "%s" % e
        types = [{int: "UInt64", float: "Float64", str: "String"}.get(type(rows[0][i]) if rows else str, "String")
                 for i in range(len(columns))]
        # The service's blobs are texts; SQLite's bytes stand for them as such.
        rows = [[v.decode("utf-8", "replace") if isinstance(v, bytes) else v for v in r] for r in rows]
        return 200, {"meta": [{"name": c, "type": t} for c, t in zip(columns, types)],
                     "data": [dict(reversed(list(zip(columns, r)))) for r in rows],
                     "rows": len(rows), "rows_before_limit_at_least": len(rows)}

    # Workers KV

    def live_keys(self, ns):
        now = time.time()
        keys = ns["keys"]
        for name in [n for n, e in keys.items() if e["expiration"] is not None and e["expiration"] <= now]:
            del keys[name]
        return keys

    def expiration_of(self, expiration, ttl):
        """The absolute expiration of a write, or an error reply."""
        now = int(time.time())
        if ttl not in (None, ""):
            ttl = int(ttl)
            if ttl < 60:
                return None, failure(400, 10034, "Invalid expiration_ttl of %d. Expiration TTL must be at least 60." % ttl)
            return now + ttl, None
        if expiration not in (None, ""):
            expiration = int(expiration)
            if expiration < now + 60:
                return None, failure(400, 10033, "Invalid expiration of %d. Expiration times must be at least 60 "
                                     "seconds in the future." % expiration)
            return expiration, None
        return None, None

    def kv_namespaces(self, method, query, body):
        if method == "POST":
            title = json.loads(body).get("title")
            if not title:
                return failure(400, 10019, "create namespace: 'title' is required")
            if any(ns["title"] == title for ns in self.namespaces.values()):
                return failure(400, 10014, "create namespace: 'a namespace with this account ID and title already exists'")
            ident = "%032x" % (len(self.namespaces) + 1)
            self.namespaces[ident] = {"title": title, "keys": {}}
            return 200, envelope({"id": ident, "title": title, "supports_url_encoding": True})
        page, per_page = int(query.get("page", 1)), int(query.get("per_page", 20))
        items = [{"id": i, "title": ns["title"], "supports_url_encoding": True} for i, ns in self.namespaces.items()]
        if query.get("order") in ("title", "id"):
            items.sort(key=lambda item: item[query["order"]], reverse=query.get("direction") == "desc")
        chosen = items[(page - 1) * per_page:page * per_page]
        return 200, envelope(chosen, result_info={"page": page, "per_page": per_page, "count": len(chosen),
                                                  "total_count": len(items)})

    def kv_keys(self, ns, query):
        limit = int(query.get("limit", 1000))
        if not 10 <= limit <= 1000:
            return failure(400, 10026, "list keys: 'limit must be between 10 and 1000'")
        names = sorted(n for n in self.live_keys(ns) if n.startswith(query.get("prefix", "")))
        start = int(base64.b64decode(query["cursor"]).decode()) if query.get("cursor") else 0
        chosen = names[start:start + limit]
        more = start + limit < len(names)
        items = []
        for name in chosen:
            entry, item = ns["keys"][name], {"name": name}
            if entry["expiration"] is not None:
                item["expiration"] = entry["expiration"]
            if entry["metadata"] is not None:
                item["metadata"] = entry["metadata"]
            items.append(item)
        cursor = base64.b64encode(str(start + limit).encode()).decode() if more else ""
        return 200, envelope(items, result_info={"count": len(items), "cursor": cursor})

    def kv_bulk_write(self, ns, body):
        pairs = json.loads(body)
        checked = []
        for pair in pairs:
            if not isinstance(pair.get("key"), str) or not isinstance(pair.get("value"), str):
                return failure(400, 10001, "bulk write: every pair needs a text key and value")
            expiration, error = self.expiration_of(pair.get("expiration"), pair.get("expiration_ttl"))
            if error:
                return error
            value = base64.b64decode(pair["value"]) if pair.get("base64") else pair["value"].encode()
            checked.append((pair["key"], {"value": value, "metadata": pair.get("metadata"), "expiration": expiration}))
        for name, entry in checked:
            ns["keys"][name] = entry
        return 200, envelope({"successful_key_count": len(checked), "unsuccessful_keys": []})

    def kv_bulk_get(self, ns, body):
        request = json.loads(body)
        keys = self.live_keys(ns)
        values = {}
        for name in request["keys"]:
            entry = keys.get(name)
            if entry is None:
                values[name] = None
                continue
            value = entry["value"].decode("utf-8", "replace")
            if request.get("type") == "json":
                value = json.loads(value)
            values[name] = ({"value": value, "metadata": entry["metadata"], "expiration": entry["expiration"]}
                            if request.get("withMetadata") else value)
        return 200, envelope({"values": values})

    def kv_bulk_delete(self, ns, body):
        names = json.loads(body)
        for name in names:
            ns["keys"].pop(name, None)
        return 200, envelope({"successful_key_count": len(names), "unsuccessful_keys": []})

    def kv_value(self, ns, method, name, query, headers, body):
        keys = self.live_keys(ns)
        if method == "GET":
            if name not in keys:
                return failure(404, 10009, "get: 'key not found'")
            return 200, keys[name]["value"]
        if method == "DELETE":
            keys.pop(name, None)
            return 200, envelope(None)
        expiration, error = self.expiration_of(query.get("expiration"), query.get("expiration_ttl"))
        if error:
            return error
        value, metadata = body.encode("utf-8", "surrogateescape"), None
        if headers.get("content-type", "").startswith("multipart/form-data"):
            import email.parser, email.policy
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + headers["content-type"].encode() + b"\r\n\r\n" + value)
            parts = {part.get_param("name", header="content-disposition"): part.get_payload(decode=True)
                     for part in message.iter_parts()}
            if "value" not in parts:
                return failure(400, 10001, "put: 'a multipart upload needs a value part'")
            value = parts["value"]
            metadata = json.loads(parts["metadata"]) if parts.get("metadata") else None
        keys[name] = {"value": value, "metadata": metadata, "expiration": expiration}
        return 200, envelope({})

    def kv(self, method, rest, query, headers, body):
        from urllib.parse import unquote
        parts = rest.split("/")
        if parts == [""]:
            return self.kv_namespaces(method, query, body)
        ns = self.namespaces.get(unquote(parts[0]))
        if ns is None:
            return failure(404, 10013, "namespace not found")
        if parts[1:] == [] and method == "GET":
            return 200, envelope({"id": unquote(parts[0]), "title": ns["title"], "supports_url_encoding": True})
        route = (method, "/".join(parts[1:2] + (["*"] if len(parts) > 2 and parts[1] in ("values", "metadata") else parts[2:])))
        if route == ("GET", "keys"):
            return self.kv_keys(ns, query)
        if route == ("PUT", "bulk"):
            return self.kv_bulk_write(ns, body)
        if route == ("POST", "bulk/get"):
            return self.kv_bulk_get(ns, body)
        if route == ("POST", "bulk/delete"):
            return self.kv_bulk_delete(ns, body)
        if route[1] == "values/*" and method in ("GET", "PUT", "DELETE"):
            return self.kv_value(ns, method, unquote("/".join(parts[2:])), query, headers, body)
        if route == ("GET", "metadata/*"):
            name = unquote("/".join(parts[2:]))
            if name not in self.live_keys(ns):
                return failure(404, 10009, "metadata: 'key not found'")
            return 200, envelope(ns["keys"][name]["metadata"])
        return failure(404, 7003, "No route for that URI")

    def answer(self, method, path, headers, body):
        from urllib.parse import parse_qsl
        route, _, query_text = path.partition("?")
        query = dict(parse_qsl(query_text, keep_blank_values=True))
        prefix = "/client/v4/accounts/%s/" % self.account
        if method == "POST" and path == prefix + "d1/database/%s/raw" % self.database:
            return self.d1(body)
        if method == "POST" and path == prefix + "analytics_engine/sql":
            return self.analytics(body)
        kv = prefix + "storage/kv/namespaces"
        if route == kv or route.startswith(kv + "/"):
            return self.kv(method, route[len(kv) + 1:], query, headers, body)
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


class Databend(Fake):
    """Databend's HTTP query handler (/v1/query) on SQLite: a statement runs
    at once and its rows come back as texts (NULL as null), two a page,
    through next_uri up to final_uri; a query's id names its pages; the
    session object sent is answered back (a USE changes its database, which
    currentDatabase() reads); a failure is the reply's error with state
    "Failed". Logins are HTTP Basic (/v1/session/login answers the driver's
    session handshake)."""

    PAGE = 2

    def __init__(self, auth):
        super().__init__(auth)
        self.queries, self.next_id, self.session = {}, 0, {}
        self.db.create_function("version", 0, lambda: "8.0.26-v1.2.800-fake(rust-1.88.0)")
        self.db.create_function("currentDatabase", 0, lambda: self.session.get("database") or "default")

    @staticmethod
    def stats(read, written=0):
        progress = lambda rows: {"rows": rows, "bytes": 0}
        return {"scan_progress": progress(read), "write_progress": progress(written),
                "result_progress": progress(read), "total_scan": progress(read),
                "spill_progress": {"file_nums": 0, "bytes": 0}, "running_time_ms": 1.5}

    def kind(self, values):
        seen = {type(v) for v in values if v is not None}
        name = {frozenset({int}): "Int64", frozenset({float}): "Float64", frozenset({int, float}): "Float64",
                frozenset({bytes}): "Binary"}.get(frozenset(seen), "String")
        return "Nullable(%s)" % name if None in values or not values else name

    def text(self, v):
        if v is None:
            return None
        if isinstance(v, bytes):
            return v.hex().upper()
        return repr(v) if isinstance(v, float) else str(v)

    def page(self, query_id, number):
        q = self.queries[query_id]
        rows = q["rows"][number * self.PAGE:(number + 1) * self.PAGE]
        more = (number + 1) * self.PAGE < len(q["rows"])
        base = "/v1/query/%s" % query_id
        return {"id": query_id, "session_id": "s1", "node_id": "n1", "session": q["session"],
                "schema": q["schema"], "data": rows, "state": "Succeeded", "error": None, "warnings": [],
                "stats": self.stats(len(rows), q["changes"]), "affect": q["affect"], "result_timeout_secs": 60,
                "stats_uri": base, "final_uri": base + "/final", "kill_uri": base + "/kill",
                "next_uri": "%s/page/%d" % (base, number + 1) if more else base + "/final"}

    def run_query(self, body):
        request = json.loads(body)
        session = self.session = request.get("session") or {}
        sql = request["sql"]
        self.next_id += 1
        query_id = "q%d" % self.next_id
        use = sql.strip().rstrip(";").split()
        try:
            if len(use) == 2 and use[0].upper() == "USE":
                session = dict(session, database=use[1])
                columns, rows, changes = [], [], 0
            else:
                columns, rows, changes = self.run(sql)
        except sqlite3.Error as e:
            return 200, {"id": query_id, "session_id": "s1", "session": session, "schema": [], "data": [],
                         "state": "Failed", "error": {"code": 1025, "message": str(e)}, "warnings": [],
                         "stats": self.stats(0), "affect": None}
        schema = [{"name": c, "type": self.kind([r[i] for r in rows])} for i, c in enumerate(columns)]
        self.queries[query_id] = {"session": session, "schema": schema,
                                  "rows": [[self.text(v) for v in r] for r in rows],
                                  "affect": None, "changes": changes}
        return 200, self.page(query_id, 0)

    def answer(self, method, path, headers, body):
        route = path.partition("?")[0]
        if route == "/v1/query" and method == "POST":
            return self.run_query(body)
        if route == "/v1/session/login" and method == "POST":
            return 200, {"version": "1.2.800", "session_id": "s1", "tokens": None}
        parts = route.split("/")
        if len(parts) >= 4 and parts[1:3] == ["v1", "query"] and parts[3] in self.queries:
            query_id, rest = parts[3], parts[4:]
            if len(rest) == 2 and rest[0] == "page" and method == "GET":
                return 200, self.page(query_id, int(rest[1]))
            if rest in (["final"], ["kill"]):
                q = self.queries.pop(query_id)
                return 200, {"id": query_id, "session": q["session"], "state": "Succeeded", "error": None,
                             "data": [], "schema": [], "stats": self.stats(0), "affect": None}
            if rest == [] and method == "GET":
                return 200, self.page(query_id, 0)
        return 404, {"error": {"code": 404, "message": "query not found: %s" % route}}


class BigQuery(Fake):
    """BigQuery's REST interface (v2) for one project, from canned tables:
    jobs.query and jobs.insert, getQueryResults paged by page tokens (two
    rows a page unless maxResults asks for fewer), a job that is still
    running at its first answer, DML counts, jobs.get and cancel (a job
    cancelled while running is done with the "stopped" error, which its
    results answer), dataset and table lists, errors in Google's shape.
    Cells are texts in the f/v form; a TIMESTAMP is microseconds when formatOptions.useInt64Timestamp
    asks for it, else seconds in the service's E notation. /token hands out
    the access token to any JWT bearer or refresh-token grant."""

    PAGE = 2
    ORDERS = ([("id", "INT64"), ("item", "STRING"), ("price", "NUMERIC"), ("paid", "BOOL"), ("at", "TIMESTAMP"),
               ("score", "FLOAT64"), ("day", "DATE"), ("data", "BYTES")],
              [[1, "pen", "1.50", True, 1704067200123456, 2.5, "2024-01-01", b"\x00\xff"],
               [2, "ink", "0.25", False, 1704153600000000, -1.0, "2024-01-02", None],
               [3, None, None, None, None, None, None, None],
               [4, "pad", "10", True, 0, 0.0, "1970-01-01", b""],
               [5, "cap", "99999999999999999999999999999.999999999", False, 1, 1e-7, "9999-12-31", b"a"]])
    QUERIES = {
        "SELECT * FROM sales.orders ORDER BY id": ORDERS,
        "SELECT 1 AS one": ([("one", "INT64")], [[1]]),
        "SELECT slow()": ([("done", "BOOL")], [[True]]),
    }
    DML = {"UPDATE sales.orders SET paid = true WHERE true": 5}
    DATASETS = {"sales": ["orders"], "logs": []}

    def __init__(self, token, project):
        super().__init__(None)
        self.token, self.project, self.jobs, self.next_job = token, project, {}, 0

    def cell(self, kind, v, micros):
        if v is None:
            return None
        if kind == "BOOL":
            return "true" if v else "false"
        if kind == "BYTES":
            return base64.b64encode(v).decode()
        if kind == "TIMESTAMP":
            if micros:
                return str(v)
            mantissa, exponent = ("%.15E" % (v / 1e6)).split("E")
            mantissa = mantissa.rstrip("0")
            return "%s%sE%d" % (mantissa, "0" if mantissa.endswith(".") else "", int(exponent))
        if kind == "FLOAT64":
            return repr(float(v))
        return str(v)

    def job_of(self, query, location, job_id=None):
        if query not in self.QUERIES and query not in self.DML:
            word = query.split()[0] if query.split() else ""
            return None, (400, {"error": {"code": 400, "status": "INVALID_ARGUMENT",
                                          "message": "Syntax error: Unexpected identifier \"%s\" at [1:1]" % word,
                                          "errors": [{"reason": "invalidQuery", "location": "q", "domain": "global",
                                                      "message": "Syntax error: Unexpected identifier \"%s\" at [1:1]" % word}]}})
        self.next_job += 1
        job = {"id": job_id or "job_%d" % self.next_job, "query": query, "location": location or "EU",
               "polls": 1 if query == "SELECT slow()" else 0, "cancelled": False}
        self.jobs[job["id"]] = job
        return job, None

    def reference(self, job):
        return {"projectId": self.project, "jobId": job["id"], "location": job["location"]}

    STOPPED = {"reason": "stopped", "message": "Job execution was cancelled: User requested cancellation"}

    def results(self, job, page_token, max_results, micros):
        if job["cancelled"]:
            return 400, {"error": {"code": 400, "status": "INVALID_ARGUMENT", "message": self.STOPPED["message"],
                                   "errors": [dict(self.STOPPED, domain="global")]}}
        out = {"kind": "bigquery#getQueryResultsResponse", "jobReference": self.reference(job), "etag": "e"}
        if job["polls"] > 0:
            job["polls"] -= 1
            return 200, dict(out, jobComplete=False)
        out["jobComplete"] = True
        if job["query"] in self.DML:
            return 200, dict(out, numDmlAffectedRows=str(self.DML[job["query"]]), totalRows="0")
        fields, rows = self.QUERIES[job["query"]]
        start = int(page_token or 0)
        size = min(self.PAGE, int(max_results)) if max_results else self.PAGE
        chosen = rows[start:start + size]
        out.update(schema={"fields": [{"name": n, "type": t, "mode": "NULLABLE"} for n, t in fields]},
                   totalRows=str(len(rows)), cacheHit=False,
                   rows=[{"f": [{"v": self.cell(t, v, micros)} for (_, t), v in zip(fields, row)]} for row in chosen])
        if start + size < len(rows):
            out["pageToken"] = str(start + size)
        return 200, out

    def job_resource(self, job):
        if job["cancelled"]:
            status = {"state": "DONE", "errorResult": self.STOPPED, "errors": [self.STOPPED]}
        else:
            status = {"state": "DONE" if job["polls"] == 0 else "RUNNING"}
        return {"kind": "bigquery#job", "id": "%s:%s.%s" % (self.project, job["location"], job["id"]),
                "jobReference": self.reference(job),
                "configuration": {"jobType": "QUERY", "query": {"query": job["query"], "useLegacySql": False}},
                "status": status,
                "statistics": {"creationTime": "1704067200000", "query": {"statementType": "SELECT"}}}

    def answer(self, method, path, headers, body):
        from urllib.parse import parse_qsl
        route, _, query_text = path.partition("?")
        query = dict(parse_qsl(query_text, keep_blank_values=True))
        if route == "/token" and method == "POST":
            return 200, {"access_token": self.token, "expires_in": 3600, "token_type": "Bearer"}
        if headers.get("authorization") != "Bearer " + self.token:
            return 401, {"error": {"code": 401, "message": "Request had invalid authentication credentials.",
                                   "status": "UNAUTHENTICATED"}}
        base = "/bigquery/v2/projects/%s" % self.project
        if not route.startswith(base + "/"):
            return 404, {"error": {"code": 404, "message": "Not found: Project", "status": "NOT_FOUND"}}
        rest = route[len(base) + 1:].split("/")
        request = json.loads(body) if body else {}
        micros = query.get("formatOptions.useInt64Timestamp") == "true"
        if rest == ["queries"] and method == "POST":
            job, error = self.job_of(request.get("query", ""), request.get("location"))
            if error:
                return error
            micros = bool((request.get("formatOptions") or {}).get("useInt64Timestamp"))
            status, out = self.results(job, None, request.get("maxResults"), micros)
            return status, dict(out, kind="bigquery#queryResponse") if status == 200 else out
        if len(rest) == 2 and rest[0] == "queries" and method == "GET":
            job = self.jobs.get(rest[1])
            if job is None:
                return 404, {"error": {"code": 404, "message": "Not found: Job %s:%s" % (self.project, rest[1]),
                                       "status": "NOT_FOUND"}}
            return self.results(job, query.get("pageToken"), query.get("maxResults"), micros)
        if rest == ["jobs"] and method == "POST":
            config = request.get("configuration", {}).get("query", {})
            # jobs.insert: the caller names the job.
            reference = request.get("jobReference") or {}
            job, error = self.job_of(config.get("query", ""), reference.get("location"), reference.get("jobId"))
            if error:
                return error
            return 200, self.job_resource(job)
        if len(rest) >= 2 and rest[0] == "jobs" and rest[1] in self.jobs:
            job = self.jobs[rest[1]]
            if rest[2:] == ["cancel"] and method == "POST":
                # Only a running job stops; a finished one stays as it was.
                job["cancelled"] = job["cancelled"] or job["polls"] > 0
                job["polls"] = 0
                return 200, {"kind": "bigquery#jobCancelResponse", "job": self.job_resource(job)}
            if rest[2:] == [] and method == "GET":
                return 200, self.job_resource(job)
        if rest == ["datasets"] and method == "GET":
            names = sorted(self.DATASETS)
            start = int(query.get("pageToken") or 0)
            size = int(query.get("maxResults") or 50)
            out = {"kind": "bigquery#datasetList", "etag": "e", "datasets": [
                {"kind": "bigquery#dataset", "id": "%s:%s" % (self.project, n), "location": "EU",
                 "datasetReference": {"datasetId": n, "projectId": self.project}} for n in names[start:start + size]]}
            if start + size < len(names):
                out["nextPageToken"] = str(start + size)
            return 200, out
        if len(rest) == 3 and rest[0] == "datasets" and rest[2] == "tables" and method == "GET":
            if rest[1] not in self.DATASETS:
                return 404, {"error": {"code": 404, "message": "Not found: Dataset %s:%s" % (self.project, rest[1]),
                                       "status": "NOT_FOUND"}}
            tables = self.DATASETS[rest[1]]
            return 200, {"kind": "bigquery#tableList", "etag": "e", "totalItems": len(tables), "tables": [
                {"kind": "bigquery#table", "id": "%s:%s.%s" % (self.project, rest[1], t), "type": "TABLE",
                 "tableReference": {"projectId": self.project, "datasetId": rest[1], "tableId": t}} for t in tables]}
        return 404, {"error": {"code": 404, "message": "Not found: %s" % route, "status": "NOT_FOUND"}}


if __name__ == "__main__":
    # python3 sql_service_fakes.py rqlite|turso|cloudflare|bigquery|databend AUTH [ACCOUNT DATABASE | PROJECT]: serves one fake,
    # prints its base URL, and stops when the process that started it goes.
    import os, sys
    kind, auth = sys.argv[1], sys.argv[2] or None
    parent = os.getppid()
    fake = {"rqlite": lambda: Rqlite(auth), "turso": lambda: TursoPipeline(auth),
            "cloudflare": lambda: CloudflareApi(auth, sys.argv[3], sys.argv[4]),
            "bigquery": lambda: BigQuery(auth, sys.argv[3]), "databend": lambda: Databend(auth)}[kind]()
    print(fake.base(), flush=True)
    while os.getppid() == parent:
        time.sleep(0.2)

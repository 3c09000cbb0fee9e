// The deliberate faults that faults.test.mjs puts, one at a time, into a copy
// of our stand-ins, each with the checks that must then fail: the outside
// client's tests (a file of tests/clients, or beside the stand-in, and the
// names of its tests, the ones a test depends on included) or FreeTDS's tsql
// check. A fault is a
// text of the stand-in (found exactly once) and what replaces it.
const tds = 'components/tds/tests/fake';
const services = 'tools/velmorine-ipc/tests/sql_service_fakes.py';
const tsql = { command: `${tds}/tsql_check.py` };
const tedious = (...names) => ({ file: 'tedious.test.mjs', names: ['logs in over TLS', ...names] });
const databend = (...names) => ({ file: 'databend.test.mjs', names });
const bigquery = (...names) => ({ file: 'bigquery.test.mjs', names });
const rqlite = (...names) => ({ file: 'rqlite.test.mjs', names });
const databricksFake = 'components/engines/databricks/tests/fake';
const databricks = (...names) => ({ file: `${databricksFake}/real_driver.test.js`, beside: true, names });
const cloudflare = (...names) => ({ file: 'cloudflare.test.mjs', names: ['namespaces are created', ...names] });

export const faults = [
  // SQL Server's TDS (tedious, FreeTDS's tsql)
  { name: 'a datetimeoffset loses the sign of its offset', file: `${tds}/coltypes.py`,
    from: 'struct.pack("<h", v[2])', to: 'struct.pack("<h", abs(v[2]))', checks: [tsql] },
  { name: 'BEGIN TRANSACTION is not announced (no ENVCHANGE)', file: `${tds}/answers.py`,
    from: 'return t.env_bytes(8, struct.pack("<Q", self.tx_id)) + t.done(status=0x01), False',
    to: 'return t.done(status=0x01), False', checks: [tedious('announces a transaction')] },
  { name: 'COMMIT TRANSACTION is not announced (no ENVCHANGE)', file: `${tds}/answers.py`,
    from: 'return t.env_bytes(9, b"", struct.pack("<Q", self.tx_id)) + t.done(status=0x01), False',
    to: 'return t.done(status=0x01), False', checks: [tedious('announces a transaction')] },
  { name: 'SET XACT_ABORT ON is not kept', file: `${tds}/answers.py`,
    from: 'self.xact_abort = u.endswith("ON")', to: 'self.xact_abort = False',
    checks: [tedious('XACT_ABORT'), tsql] },
  { name: 'with XACT_ABORT on, an error leaves the transaction open', file: `${tds}/answers.py`,
    from: 'if not self.xact_abort or self.tx is None:', to: 'if True:', checks: [tedious('XACT_ABORT')] },
  { name: 'the first row of a multi-row INSERT stays when a later one fails', file: `${tds}/answers.py`,
    from: 'if any(key in self.db.keys for key in keys) or',
    to: 'if self.db.keys.update(keys[:1]) or any(key in self.db.keys for key in keys[1:]) or',
    checks: [tedious('rows of one INSERT')] },
  { name: 'any password logs in', file: `${tds}/server.py`,
    from: 'if login["user"] != args.user or login["password"] != args.password:',
    to: 'if login["user"] != args.user:', checks: [tedious('a wrong password')] },
  { name: 'a uniqueidentifier goes out in the wrong byte order', file: `${tds}/coltypes.py`,
    from: 'uuid.UUID(v).bytes_le', to: 'uuid.UUID(v).bytes', checks: [tedious('every value kind'), tsql] },
  { name: 'the NULL bitmap counts its bits from the wrong end', file: `${tds}/tokens.py`,
    from: 'bitmap[i // 8] |= 1 << (i % 8)', to: 'bitmap[i // 8] |= 1 << (7 - i % 8)',
    checks: [tedious('every value kind'), tsql] },
  { name: 'a server error loses its number', file: `${tds}/tokens.py`,
    from: 'struct.pack("<iBB", number, state, severity)', to: 'struct.pack("<iBB", 0, state, severity)',
    checks: [tedious('a server error carries')] },

  // Databend's HTTP handler (databend-driver)
  { name: 'a USE does not change the session\'s database', file: services,
    from: 'session = dict(session, database=use[1])', to: 'session = dict(session)',
    checks: [databend('a USE changes')] },
  { name: 'integer columns are typed Int32', file: services,
    from: 'frozenset({int}): "Int64"', to: 'frozenset({int}): "Int32"', checks: [databend('a BIGINT column is Int64')] },
  { name: 'rows after the first page are lost', file: services,
    from: 'more = (number + 1) * self.PAGE < len(q["rows"])', to: 'more = False',
    checks: [databend('statements answer their counts', 'rows come through every page')] },
  { name: 'a NULL goes out as the text NULL', file: services,
    from: '    def text(self, v):\n        if v is None:\n            return None',
    to: '    def text(self, v):\n        if v is None:\n            return "NULL"',
    checks: [databend('statements answer their counts', 'rows come through every page')] },
  { name: 'a failing statement is answered as a success', file: services,
    from: '"state": "Failed", "error": {"code": 1025, "message": str(e)}', to: '"state": "Succeeded", "error": None',
    checks: [databend('a failing statement')] },

  // BigQuery's REST interface (@google-cloud/bigquery)
  { name: 'no job is ever still running at its first answer', file: services,
    from: '"polls": 1 if query == "SELECT slow()" else 0', to: '"polls": 0',
    checks: [bigquery('still running at its first answer', 'a running job is cancelled')] },
  { name: 'cancelling a job does nothing', file: services,
    from: 'job["cancelled"] = job["cancelled"] or job["polls"] > 0\n                job["polls"] = 0',
    to: 'pass',
    checks: [bigquery('a running job is cancelled')] },
  { name: 'a cancelled job\'s results are answered', file: services,
    from: 'if job["cancelled"]:\n            return 400', to: 'if False:\n            return 400',
    checks: [bigquery('a running job is cancelled')] },
  { name: 'results stop after the first page (no page token)', file: services,
    from: 'out["pageToken"] = str(start + size)', to: 'pass',
    checks: [bigquery('rows come through every page')] },
  { name: 'BYTES go out in hex, not base64', file: services,
    from: 'if kind == "BYTES":\n            return base64.b64encode(v).decode()',
    to: 'if kind == "BYTES":\n            return v.hex()', checks: [bigquery('rows come through every page')] },
  { name: 'a DML job counts no rows', file: services,
    from: 'numDmlAffectedRows=str(self.DML[job["query"]])', to: 'numDmlAffectedRows="0"',
    checks: [bigquery('DML answers no rows')] },

  // rqlite's HTTP API (rqlite-js; blob_array as the service documents it)
  { name: 'rows_affected is at most one', file: services,
    from: 'out["rows_affected"] = changes', to: 'out["rows_affected"] = min(changes, 1)',
    checks: [rqlite('each change answers the rows')] },
  { name: 'a BLOB without blob_array goes out as raw bytes (the stand-in crashes)', file: services,
    from: 'return list(v) if blob_array else base64.b64encode(v).decode()', to: 'return list(v) if blob_array else v',
    checks: [rqlite('in base64 unless blob_array')] },
  { name: 'blob_array is ignored', file: services,
    from: 'return list(v) if blob_array else base64.b64encode(v).decode()', to: 'return base64.b64encode(v).decode()',
    checks: [rqlite('in base64 unless blob_array', 'with blob_array each BLOB')] },
  { name: 'a failing transaction keeps what ran before the failure', file: services,
    from: '"error" in results[-1]:\n                    self.db.execute("ROLLBACK")',
    to: '"error" in results[-1]:\n                    self.db.execute("COMMIT")',
    checks: [rqlite('executes answer', 'positional and named', 'a query in the URL', 'a failing transaction')] },
  { name: 'a query in the URL runs nothing', file: services,
    from: 'statements = [params["q"]]', to: 'statements = []',
    checks: [rqlite('executes answer', 'positional and named', 'a query in the URL')] },

  // Cloudflare's API: D1 and Workers KV (cloudflare)
  { name: 'a failing D1 request keeps the statements before the failure', file: services,
    from: '        except sqlite3.Error as e:\n            self.db.execute("ROLLBACK")\n            return 400, {"result": []',
    to: '        except sqlite3.Error as e:\n            self.db.execute("COMMIT")\n            return 400, {"result": []',
    checks: [cloudflare('D1 raw queries')] },
  { name: 'a key page past the first is never offered (no cursor)', file: services,
    from: 'cursor = base64.b64encode(str(start + limit).encode()).decode() if more else ""', to: 'cursor = ""',
    checks: [cloudflare('bulk writes carry', 'keys are listed by cursor')] },
  { name: 'a bulk write drops the metadata', file: services,
    from: '"metadata": pair.get("metadata"), "expiration": expiration}', to: '"metadata": None, "expiration": expiration}',
    checks: [cloudflare('bulk writes carry')] },

  // Databricks' TCLIService over HTTP (@databricks/sql)
  { name: 'a column\'s NULL bits count from the wrong end', file: `${databricksFake}/warehouse.js`,
    from: 'bits[i >> 3] |= 1 << (i & 7)', to: 'bits[i >> 3] |= 1 << (7 - (i & 7))',
    checks: [databricks('fetches every column page, NULLs included')] },
  { name: 'row-based pages are announced as column-based', file: `${databricksFake}/warehouse.js`,
    from: "op.metadata = metadata([['id', 3], ['name', 7]], 2);", to: "op.metadata = metadata([['id', 3], ['name', 7]], 1);",
    checks: [databricks('the row-based reply up to its format')] },
];

// A loopback ClickHouse HTTP interface over chDB, the ClickHouse engine
// embedded as a library: each POST runs its body in chDB with the result
// format the client asks for (the X-ClickHouse-Format header, else
// "default_format", else TabSeparated) and answers the way the server's own
// HTTP handler does: the result with its content type and the
// "X-ClickHouse-Summary" header, "text/plain" for a statement without a
// result, and a failure status with the exception text.
//
//   node server.js PORT DATA_DIR USER PASSWORD
//
// Sessions are kept per "session_id" as far as a test needs them: the
// database that "database" chose, and "session_check=1" refused for an id
// never seen. URL parameters other than the interface's own are settings,
// applied to that one statement.
'use strict';
const http = require('node:http');
const { Session } = require('chdb');

const [port, dataDir, user, password] = process.argv.slice(2);
const engine = new Session(dataDir);
const sessions = new Map(); // session_id -> database
const ownParams = new Set(['session_id', 'session_timeout', 'session_check', 'database', 'default_format',
  'query', 'user', 'password', 'wait_end_of_query', 'buffer_size', 'query_id', 'compress', 'decompress']);

// The status the server's HTTP handler gives a few exception codes.
const statusOfCode = { 60: 404, 81: 404, 372: 404, 62: 400, 516: 403, 164: 403, 497: 403 };

function contentTypeOf(format) {
  if (format.startsWith('JSON')) return 'application/json; charset=UTF-8';
  if (format.startsWith('TabSeparated') || format.startsWith('TSV')) return 'text/tab-separated-values; charset=UTF-8';
  if (format.startsWith('CSV')) return 'text/csv; charset=UTF-8; header=absent';
  return 'text/plain; charset=UTF-8';
}

function quoteIdent(name) {
  return '`' + name.replace(/\\/g, '\\\\').replace(/`/g, '\\`') + '`';
}

function fail(res, code, text) {
  res.writeHead(statusOfCode[code] || 500, {
    'Content-Type': 'text/plain; charset=UTF-8',
    'X-ClickHouse-Exception-Code': String(code),
  });
  res.end(text + '\n');
}

// chDB's message is "Query failed: Code: N. DB::Exception: ..." (or the bare text).
function exceptionOf(err) {
  const text = String(err && err.message ? err.message : err).replace(/^Query failed:\s*/, '');
  const m = /^Code: (\d+)\./.exec(text);
  return { code: m ? Number(m[1]) : 1000, text: m ? text : 'Code: 1000. DB::Exception: ' + text };
}

let queue = Promise.resolve(); // chDB runs one statement at a time here

async function run(req, res, sql) {
  const url = new URL(req.url, 'http://127.0.0.1');
  const p = url.searchParams;
  if ((req.headers['x-clickhouse-user'] ?? p.get('user') ?? 'default') !== user ||
      (req.headers['x-clickhouse-key'] ?? p.get('password') ?? '') !== password) {
    return fail(res, 516, `Code: 516. DB::Exception: ${req.headers['x-clickhouse-user'] ?? 'default'}: Authentication failed: password is incorrect, or there is no user with such name. (AUTHENTICATION_FAILED)`);
  }
  const id = p.get('session_id');
  if (id !== null && p.get('session_check') === '1' && !sessions.has(id)) {
    return fail(res, 372, `Code: 372. DB::Exception: Session ${id} not found. (SESSION_NOT_FOUND)`);
  }
  let database = (id !== null && sessions.get(id)) || 'default';
  if (p.get('database') !== null) database = p.get('database');
  if (p.get('query') !== null) sql = p.get('query') + (sql ? '\n' + sql : '');
  const format = req.headers['x-clickhouse-format'] || p.get('default_format') || 'TabSeparated';
  const settings = [...p.entries()].filter(([k]) => !ownParams.has(k));
  for (const [k] of settings) {
    if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(k)) return fail(res, 115, `Code: 115. DB::Exception: Unknown setting '${k}'. (UNKNOWN_SETTING)`);
  }
  try {
    engine.query('USE ' + quoteIdent(database));
    for (const [k, v] of settings) engine.query(`SET ${k} = '${v.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`);
    let result;
    try {
      result = await engine.queryAsync(sql, { format });
    } finally {
      for (const [k] of settings) engine.query(`SET ${k} = DEFAULT`);
    }
    if (id !== null) sessions.set(id, database);
    const body = Buffer.from(result.bytes());
    const summary = JSON.stringify({
      read_rows: String(result.rowsRead), read_bytes: String(result.bytesRead),
      elapsed_ns: String(Math.round(result.elapsed * 1e9)),
    });
    res.writeHead(200, {
      'Content-Type': body.length ? contentTypeOf(format) : 'text/plain; charset=UTF-8',
      'X-ClickHouse-Format': format,
      'X-ClickHouse-Summary': summary,
    });
    res.end(body);
  } catch (err) {
    const e = exceptionOf(err);
    fail(res, e.code, e.text);
  }
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const sql = Buffer.concat(chunks).toString('utf8');
    queue = queue.then(() => run(req, res, sql)).catch((err) => {
      if (!res.headersSent) fail(res, 1001, 'Code: 1001. DB::Exception: ' + err.message);
    });
  });
});
server.listen(Number(port), '127.0.0.1', () => console.log(`chdb http on 127.0.0.1:${port}`));

#!/usr/bin/env node
// A stand-in for a Trino or Presto coordinator, for the tests: the client
// statement protocol answered by each query's state, so that any client (ours,
// npm's trino-client and presto-client) can run against it.
//
//   node coordinator.js [PORT]   prints "listening PORT" once it serves
//
// Protocol: POST /v1/statement submits (QUEUED); GET on a query's nextUri moves
// it on (QUEUED pages, then RUNNING pages with the columns and up to
// `pageRows` rows each, then FINISHED without nextUri); a nextUri must carry
// the query's current token. DELETE on a nextUri or on /v1/query/ID cancels.
// Session headers: the request's X-Trino-* or X-Presto-* family (whichever
// the submission uses) is read, and the statement's effects come back as the
// protocol's Set-/Clear-/Started-/Added-/Deallocated- headers on the FINISHED
// reply. A transaction id the coordinator never started is refused.
//
// What the coordinator knows is in `catalog` below. A query on the table
// memory.default.stuck never leaves QUEUED (for a client's time limit).
//
//   GET /__queries   every query so far: id, sql, state, requests, deletes,
//                    and the headers of its submission (names in lower case)
'use strict';
const crypto = require('crypto');
const http = require('http');

const pageRows = 100;
const queuedPages = 2;  // QUEUED replies to GETs before a query runs

const numbers = Array.from({ length: 250 }, (_, i) => [i + 1]);
const catalog = {
  people: { columns: [['id', 'integer'], ['name', 'varchar']], rows: [[1, 'ada'], [2, null], [null, 'cy']] },
  numbers: { columns: [['n', 'bigint']], rows: numbers },
  blobs: { columns: [['b', 'varbinary']], rows: [['AAE='], [null], ['']] },
  shapes: {
    columns: [['m', 'map(varchar, integer)'], ['a', 'array(integer)'], ['d', 'double'], ['big', 'decimal(20,0)']],
    rows: [[{ b: 2, a: 1 }, [1, 2], 1.5, '12345678901234567890']],
  },
};
const versions = { trino: 'Trino version: 468', presto: 'Presto version: 0.289' };

const queries = new Map();  // id -> query
const transactions = new Set();
let serial = 0;

const queryId = () => {
  const d = new Date();
  const p = (n, w = 2) => String(n).padStart(w, '0');
  return `${d.getUTCFullYear()}${p(d.getUTCMonth() + 1)}${p(d.getUTCDate())}_${p(d.getUTCHours())}${p(d.getUTCMinutes())}` +
    `${p(d.getUTCSeconds())}_${p(++serial, 5)}_velmo`;
};

const userError = (name, message, code = 1) => ({ errorCode: code, errorName: name, errorType: 'USER_ERROR', message,
  failureInfo: { type: 'io.trino.spi.TrinoException', message } });

// application/x-www-form-urlencoded, as the session list headers carry it.
const formEncode = (s) => encodeURIComponent(s).replace(/%20/g, '+').replace(/[!'()~]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
const formDecode = (s) => decodeURIComponent(s.replace(/\+/g, ' '));
const listHeader = (value) => {
  const out = new Map();
  for (const piece of (value || '').split(',')) {
    if (!piece) continue;
    const at = piece.indexOf('=');
    out.set(formDecode(at < 0 ? piece : piece.slice(0, at)), at < 0 ? '' : formDecode(piece.slice(at + 1)));
  }
  return out;
};

// What a statement does: rows (columns and data), an update, session effects
// (reply headers), or an error. `h` reads the submission's session headers.
function plan(sql, h, family) {
  const text = sql.trim().replace(/\s+/g, ' ');
  const lower = text.toLowerCase();
  let m;
  if (lower === "select concat('trino version: ', version())") return rows([['_col0', 'varchar']], [[versions.trino]]);
  if (lower === "select concat('presto version: ', node_version) from system.runtime.nodes limit 1")
    return rows([['_col0', 'varchar']], [[versions.presto]]);
  if (lower === 'select current_user') return rows([['_col0', 'varchar']], [[h('User')]]);
  if (lower === 'select current_catalog') return rows([['_col0', 'varchar']], [[h('Catalog') || null]]);
  if (lower === 'select current_schema') return rows([['_col0', 'varchar']], [[h('Schema') || null]]);
  if (lower === 'show session')
    return rows([['name', 'varchar'], ['value', 'varchar']], [...listHeader(h('Session'))].sort());
  if (lower === 'select 1') return rows([['_col0', 'integer']], [[1]]);
  if ((m = /^select \* from (?:(\w+)\.(\w+)\.)?(\w+)$/i.exec(text))) {
    const [, cat, schema, table] = m;
    const where = `${cat || h('Catalog')}.${schema || h('Schema')}`;
    if (!cat && !h('Catalog')) return failed(userError('MISSING_CATALOG_NAME', 'line 1:15: Catalog must be specified when session catalog is not set', 45));
    if (where === 'memory.default' && table === 'stuck') return { stuck: true };
    const t = where === 'memory.default' && catalog[table];
    if (!t) return failed(userError('TABLE_NOT_FOUND', `line 1:15: Table '${where}.${table}' does not exist`, 46));
    return rows(t.columns, t.rows);
  }
  if ((m = /^use (?:(\w+)\.)?(\w+)$/i.exec(text))) {
    const set = { 'Set-Schema': m[2] };
    if (m[1]) set['Set-Catalog'] = m[1];
    return update('USE', set);
  }
  if ((m = /^set session ([\w.]+) ?= ?'?([^']*)'?$/i.exec(text)))
    return update('SET SESSION', { 'Set-Session': `${m[1]}=${formEncode(m[2])}` });
  if ((m = /^reset session ([\w.]+)$/i.exec(text))) return update('RESET SESSION', { 'Clear-Session': m[1] });
  if ((m = /^prepare (\w+) from (.+)$/i.exec(text)))
    return update('PREPARE', { 'Added-Prepare': `${formEncode(m[1])}=${formEncode(m[2])}` });
  if ((m = /^deallocate prepare (\w+)$/i.exec(text))) return update('DEALLOCATE', { 'Deallocated-Prepare': formEncode(m[1]) });
  if ((m = /^execute (\w+)$/i.exec(text))) {
    const prepared = listHeader(h('Prepared-Statement')).get(m[1]);
    if (prepared === undefined) return failed(userError('NOT_FOUND', `Prepared statement not found: ${m[1]}`, 5));
    return plan(prepared, h, family);
  }
  if (lower === 'start transaction') {
    const id = crypto.randomUUID();
    transactions.add(id);
    return update('START TRANSACTION', { 'Started-Transaction-Id': id });
  }
  if (lower === 'commit' || lower === 'rollback') {
    const id = h('Transaction-Id');
    if (!transactions.has(id)) return failed(userError('NOT_IN_TRANSACTION', 'No transaction in progress', 4));
    transactions.delete(id);
    return update(lower.toUpperCase(), { 'Clear-Transaction-Id': 'true' });
  }
  if ((m = /^insert into ([\w.]+) values (.+)$/i.exec(text))) {
    const count = (m[2].match(/\)\s*(,|$)/g) || []).length;
    return { ...rows([['rows', 'bigint']], [[count]]), updateType: 'INSERT', updateCount: count };
  }
  if ((m = /^(create|drop) table /i.exec(text))) return update(`${m[1].toUpperCase()} TABLE`, {});
  return failed(userError('SYNTAX_ERROR', `line 1:1: mismatched input '${text.split(' ')[0]}'`, 1));
}
function rows(columns, data) { return { columns: columns.map(([name, type]) => ({ name, type })), data }; }
function update(updateType, headers) { return { updateType, headers }; }
function failed(error) { return { error }; }

const base = (req) => `http://${req.headers.host}`;

function stats(q) {
  const elapsed = Date.now() - q.started;
  return { state: q.state, queued: q.state === 'QUEUED', scheduled: q.state !== 'QUEUED', nodes: 1, totalSplits: 0,
    queuedSplits: 0, runningSplits: 0, completedSplits: 0, cpuTimeMillis: 0, wallTimeMillis: elapsed,
    queuedTimeMillis: 0, elapsedTimeMillis: elapsed, processedRows: 0, processedBytes: 0, peakMemoryBytes: 0 };
}

// The reply for the query's current state, moving it on one step.
function page(q, req) {
  const out = { id: q.id, infoUri: `${base(req)}/v1/query/${q.id}` };
  const headers = {};
  const next = (phase) => { q.token++; out.nextUri = `${base(req)}/v1/statement/${phase}/${q.id}/${q.slug}/${q.token}`; };
  if (q.state === 'CANCELED') {
    out.error = userError('USER_CANCELED', 'Query was canceled', 3);
  } else if (q.plan.error && q.state !== 'QUEUED') {
    q.state = 'FAILED';
    out.error = q.plan.error;
  } else if (q.state === 'QUEUED' && (q.plan.stuck || q.queuedLeft-- > 0)) {
    next('queued');
  } else if (q.state === 'QUEUED') {
    q.state = 'RUNNING';
    if (q.plan.error) { q.state = 'FAILED'; out.error = q.plan.error; } else next('executing');
    if (q.plan.columns) out.columns = q.plan.columns;
  } else {
    if (q.plan.columns) out.columns = q.plan.columns;
    const data = (q.plan.data || []).slice(q.offset, q.offset + pageRows);
    q.offset += data.length;
    if (data.length) out.data = data;
    if (q.offset < (q.plan.data || []).length) {
      next('executing');
    } else {
      q.state = 'FINISHED';
      for (const [name, value] of Object.entries(q.plan.headers || {})) headers[`${q.prefix}${name}`] = value;
    }
  }
  if (q.plan.updateType) out.updateType = q.plan.updateType;
  if (q.state === 'FINISHED' && q.plan.updateCount !== undefined) out.updateCount = q.plan.updateCount;
  out.stats = stats(q);
  out.warnings = [];
  return { body: out, headers };
}

function send(res, status, body, headers = {}) {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'content-type': typeof body === 'string' ? 'text/plain' : 'application/json',
    'content-length': Buffer.byteLength(text), ...headers });
  res.end(text);
}

function submit(req, res, sql) {
  const family = Object.keys(req.headers).some((n) => n.startsWith('x-presto-')) ? 'presto' : 'trino';
  const prefix = family === 'presto' ? 'X-Presto-' : 'X-Trino-';
  const h = (suffix) => req.headers[(prefix + suffix).toLowerCase()] || '';
  if (!h('User')) return send(res, 400, 'User must be set');
  const txn = h('Transaction-Id');
  const q = { id: queryId(), slug: crypto.randomBytes(8).toString('hex'), token: 0, sql, family, prefix,
    state: 'QUEUED', started: Date.now(), queuedLeft: queuedPages, offset: 0, requests: 1, deletes: 0,
    headers: { ...req.headers } };
  q.plan = txn && txn.toUpperCase() !== 'NONE' && !transactions.has(txn)
    ? failed(userError('UNKNOWN_TRANSACTION', `Unknown transaction ID: ${txn}. Possibly expired? Commands ignored until end of transaction block`, 8))
    : plan(sql, h, family);
  queries.set(q.id, q);
  q.token = 0;
  send(res, 200, { id: q.id, infoUri: `${base(req)}/v1/query/${q.id}`,
    nextUri: `${base(req)}/v1/statement/queued/${q.id}/${q.slug}/${++q.token}`, stats: stats(q), warnings: [] });
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const url = new URL(req.url, 'http://x');
    const parts = url.pathname.split('/').filter(Boolean);
    if (req.method === 'GET' && url.pathname === '/__queries')
      return send(res, 200, [...queries.values()].map(({ id, sql, state, requests, deletes, headers }) =>
        ({ id, sql, state, requests, deletes, headers })));
    if (req.method === 'POST' && url.pathname === '/v1/statement') return submit(req, res, Buffer.concat(chunks).toString());
    // /v1/statement/{queued|executing}/ID/SLUG/TOKEN
    if (parts[0] === 'v1' && parts[1] === 'statement' && parts.length === 6) {
      const q = queries.get(parts[3]);
      if (!q || parts[4] !== q.slug) return send(res, 404, 'Query not found');
      q.requests++;
      if (req.method === 'DELETE') {
        q.deletes++;
        if (q.state === 'QUEUED' || q.state === 'RUNNING') q.state = 'CANCELED';
        return send(res, 204, '');
      }
      if (req.method !== 'GET') return send(res, 405, 'Method not allowed');
      if (Number(parts[5]) !== q.token) return send(res, 404, `Query not found: token ${parts[5]} is not ${q.token}`);
      const { body, headers } = page(q, req);
      return send(res, 200, body, headers);
    }
    // /v1/query/ID: its info, or DELETE to cancel it.
    if (parts[0] === 'v1' && parts[1] === 'query' && parts.length === 3) {
      const q = queries.get(parts[2]);
      if (!q) return send(res, 404, 'Query not found');
      if (req.method === 'DELETE') {
        q.deletes++;
        if (q.state === 'QUEUED' || q.state === 'RUNNING') q.state = 'CANCELED';
        return send(res, 204, '');
      }
      return send(res, 200, { queryId: q.id, state: q.state, query: q.sql, self: `${base(req)}/v1/query/${q.id}` });
    }
    send(res, 404, 'Not found');
  });
});

server.keepAliveTimeout = 30000;
server.listen(Number(process.argv[2] || 0), '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));

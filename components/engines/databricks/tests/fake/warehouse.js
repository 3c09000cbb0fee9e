#!/usr/bin/env node
// A stand-in for a Databricks SQL warehouse, for the engine's tests: the
// TCLIService calls of tcli.thrift over HTTP POST, decoded and encoded by
// Apache Thrift's own Node.js library (code generated from the IDL at start),
// so the client's codec meets an implementation nobody here wrote.
//
//   node warehouse.js            prints "listening PORT" once it serves
//   node warehouse.js --tls CERT KEY   the same over HTTPS (the service's own
//                                driver speaks nothing else)
//   GET /__log                   the calls so far (JSON), and forgets them
//
// What a statement does is chosen by its text (see `scenario`). Requests must
// carry "authorization: Bearer dapi-test" and go to /sql/1.0/warehouses/w1.
'use strict';
const { execFileSync } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');

const gen = path.join(__dirname, `.gen-${process.pid}`);
fs.mkdirSync(gen, { recursive: true });
execFileSync('thrift', ['--gen', 'js:node', '-out', gen, path.join(__dirname, 'tcli.thrift')], { stdio: 'ignore' });
const cleanup = () => fs.rmSync(gen, { recursive: true, force: true });
process.on('exit', cleanup);
for (const sig of ['SIGTERM', 'SIGINT']) process.on(sig, () => process.exit(0));
// The test that started it holds standard input open; it ends with it.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();

const thrift = require('thrift');
const Int64 = require('node-int64');
const TCLIService = require(path.join(gen, 'TCLIService.js'));
const T = require(path.join(gen, 'tcli_types.js'));
cleanup();

const endpoint = '/sql/1.0/warehouses/w1';
const token = 'Bearer dapi-test';
let log = [];
let unavailableServed = new Set();
// guid hex -> { kind, polls, metadata, pages: the FetchResults replies still to come }
const operations = new Map();

const ok = () => new T.TStatus({ statusCode: 0 });
const hex = (b) => Buffer.from(b).toString('hex');
const handleOf = (req) => req.operationHandle;
const i64 = (n) => new Int64(n);

// Handle identifiers are 16-byte UUIDs, as the service gives them.
const uuid = () => Buffer.from(crypto.randomUUID().replace(/-/g, ''), 'hex');

function newHandle(hasResultSet) {
  return new T.TOperationHandle({
    operationId: new T.THandleIdentifier({ guid: uuid(), secret: uuid() }),
    operationType: 0,
    hasResultSet,
  });
}

const prim = (type) => new T.TTypeEntry({ primitiveEntry: new T.TPrimitiveTypeEntry({ type }) });
function schema(cols) {
  return new T.TTableSchema({
    columns: cols.map(([name, type], i) => new T.TColumnDesc({
      columnName: name,
      typeDesc: new T.TTypeDesc({ types: [type === 'ARRAY' ? new T.TTypeEntry({ arrayEntry: new T.TArrayTypeEntry({ objectTypePtr: 1 }) }) : prim(type)] }),
      position: i + 1,
    })),
  });
}
const metadata = (cols, resultFormat = 1) => new T.TGetResultSetMetadataResp({ status: ok(), schema: schema(cols), resultFormat });
const finished = (extra = {}) => new T.TGetOperationStatusResp({
  status: ok(), operationState: 2, operationStarted: i64(1000), operationCompleted: i64(1500), hasResultSet: true, ...extra,
});
const rowSet = (fields) => new T.TRowSet({ startRowOffset: i64(0), rows: [], ...fields });
const page = (more, fields) => new T.TFetchResultsResp({ status: ok(), hasMoreRows: more, results: rowSet(fields) });
// What a fetch past the last page gets: no rows and no more to come.
const endPage = () => page(false, { columns: [] });
const nullBits = (rows) => {  // bit i set: row i is NULL
  const bits = Buffer.alloc(Math.ceil(rows.length / 8));
  rows.forEach((v, i) => { if (v === null) bits[i >> 3] |= 1 << (i & 7); });
  return bits;
};
// A row-based row of (INT, STRING): a NULL is a value left unset.
const tRow = (id, name) => new T.TRow({ colVals: [
  new T.TColumnValue({ i32Val: new T.TI32Value(id === null ? {} : { value: id }) }),
  new T.TColumnValue({ stringVal: new T.TStringValue(name === null ? {} : { value: name }) })] });
// A column-based page of (INT, STRING) rows.
const idNamePage = (more, rows) => page(more, { columns: [
  int32(rows.map((r) => r[0] ?? 0), nullBits(rows.map((r) => r[0]))),
  text(rows.map((r) => r[1] ?? ''), nullBits(rows.map((r) => r[1]))),
] });
const text = (values, nulls = Buffer.alloc(0)) => new T.TColumn({ stringVal: new T.TStringColumn({ values, nulls }) });
const int32 = (values, nulls = Buffer.alloc(0)) => new T.TColumn({ i32Val: new T.TI32Column({ values, nulls }) });

// Ten columns, one of each kind the client maps; row 1 null where it can be.
const allKinds = {
  cols: [['b', 0], ['t', 1], ['s', 2], ['i', 3], ['l', 4], ['f', 5], ['d', 6], ['str', 7], ['bin', 9], ['arr', 'ARRAY']],
  columns: () => {
    const n = Buffer.from([0x02]);
    return [
      new T.TColumn({ boolVal: new T.TBoolColumn({ values: [true, false], nulls: n }) }),
      new T.TColumn({ byteVal: new T.TByteColumn({ values: [-1, 0], nulls: n }) }),
      new T.TColumn({ i16Val: new T.TI16Column({ values: [-32768, 0], nulls: n }) }),
      int32([70000, 0], n),
      new T.TColumn({ i64Val: new T.TI64Column({ values: [new Int64('0020000000000001'), i64(0)], nulls: n }) }),
      new T.TColumn({ doubleVal: new T.TDoubleColumn({ values: [0.1, 0], nulls: n }) }),
      new T.TColumn({ doubleVal: new T.TDoubleColumn({ values: [2.5, 0], nulls: n }) }),
      text(['héllo', 'x']),
      new T.TColumn({ binaryVal: new T.TBinaryColumn({ values: [Buffer.from([0, 255]), Buffer.alloc(0)], nulls: n }) }),
      text(['[1,2]', '[]']),
    ];
  },
};

function scenario(sql) {
  if (sql.includes('Databricks Runtime')) return 'version';
  for (const name of ['direct', 'poll', 'pages', 'people', 'arrow', 'exception', 'unavailable', 'fail', 'slow', 'many', 'fetchfail'])
    if (sql.startsWith(`SELECT ${name}`) || sql.startsWith(`FAIL`) && name === 'fail') return name;
  if (sql.startsWith('SELECT')) return 'direct';
  return 'update';
}

function execute(req) {
  const sql = req.statement;
  const kind = scenario(sql);
  const entry = { method: 'ExecuteStatement', statement: sql, runAsync: req.runAsync,
                  maxRows: req.getDirectResults ? Number(req.getDirectResults.maxRows) : null,
                  session: hex(req.sessionHandle.sessionId.guid) };
  log.push(entry);
  if (kind === 'exception') throw new Error('statement refused: ' + sql);
  const handle = newHandle(kind !== 'update');
  const op = { kind, polls: 0, metadata: metadata([['n', 3]]), pages: [] };
  operations.set(hex(handle.operationId.guid), op);
  const reply = (direct) => new T.TExecuteStatementResp({ status: ok(), operationHandle: handle, directResults: direct });
  switch (kind) {
    case 'version':
      return reply(new T.TSparkDirectResults({
        operationStatus: finished(),
        resultSetMetadata: metadata([['info', 7]]),
        resultSet: new T.TFetchResultsResp({ status: ok(), hasMoreRows: false, results: rowSet({
          columns: [text(['Apache Spark: 3.5.0\nDatabricks Runtime: 15.4\nDatabricks SQL: null'])] }) }),
        closeOperation: new T.TCloseOperationResp({ status: ok() }),
      }));
    case 'direct':
    case 'unavailable':
      return reply(new T.TSparkDirectResults({
        operationStatus: finished(),
        resultSetMetadata: metadata(allKinds.cols),
        resultSet: new T.TFetchResultsResp({ status: ok(), hasMoreRows: false, results: rowSet({ columns: allKinds.columns() }) }),
        closeOperation: new T.TCloseOperationResp({ status: ok() }),
      }));
    case 'pages':
    case 'many':
      // Rows 1, 2 with the reply, then 3, 4 and 5, 6 ("many": pages without end).
      op.pages = [page(true, { columns: [int32([3, 4])] }), page(false, { columns: [int32([5, 6])] })];
      return reply(new T.TSparkDirectResults({
        operationStatus: finished(),
        resultSetMetadata: op.metadata,
        resultSet: page(true, { columns: [int32([1, 2])] }),
      }));
    case 'poll':
      // Row-based pages: (1, 'a'), (NULL, 'b') with the metadata, then (3, 'c').
      // No outside client proves these rows: @databricks/sql refuses
      // row-based results once it reads the metadata naming the format.
      op.metadata = metadata([['id', 3], ['name', 7]], 2);
      op.pages = [
        new T.TFetchResultsResp({ status: ok(), hasMoreRows: true, results: rowSet({ rows: [tRow(1, 'a'), tRow(null, 'b')] }),
                                  resultSetMetadata: op.metadata }),
        page(false, { rows: [tRow(3, 'c')] }),
      ];
      return reply(undefined);
    case 'people':
      // Column-based pages after polling, metadata asked for separately:
      // (1, 'a'), (NULL, 'b'), then (3, NULL).
      op.metadata = metadata([['id', 3], ['name', 7]]);
      op.pages = [idNamePage(true, [[1, 'a'], [null, 'b']]), idNamePage(false, [[3, null]])];
      return reply(undefined);
    case 'arrow':
      return reply(new T.TSparkDirectResults({
        operationStatus: finished(),
        resultSetMetadata: metadata([['n', 3]], 1),
        resultSet: new T.TFetchResultsResp({ status: ok(), hasMoreRows: false, results: rowSet({
          arrowBatches: [new T.TSparkArrowBatch({ batch: Buffer.from('ARROW1'), rowCount: i64(1) })] }) }),
      }));
    case 'update':
      return reply(new T.TSparkDirectResults({
        operationStatus: finished({ hasResultSet: false, numModifiedRows: i64(3) }),
      }));
    default:  // slow, fail, fetchfail: the handle alone
      return reply(undefined);
  }
}

function operationStatus(req) {
  const op = operations.get(hex(handleOf(req).operationId.guid));
  log.push({ method: 'GetOperationStatus' });
  op.polls++;
  if (op.kind === 'slow' || op.polls < 2) return new T.TGetOperationStatusResp({ status: ok(), operationState: 1 });
  if (op.kind === 'fail')
    return new T.TGetOperationStatusResp({ status: ok(), operationState: 5, errorMessage: 'plain', displayMessage: '[DIVIDE_BY_ZERO] Division by zero' });
  return finished();
}

function fetch(req) {
  const op = operations.get(hex(handleOf(req).operationId.guid));
  log.push({ method: 'FetchResults', orientation: req.orientation, maxRows: Number(req.maxRows),
             includeResultSetMetadata: req.includeResultSetMetadata });
  if (op.kind === 'fetchfail')
    return new T.TFetchResultsResp({ status: new T.TStatus({ statusCode: 3, errorMessage: 'fetch broke' }) });
  if (op.kind === 'many') return page(true, { columns: [int32([0, 0])] });
  const next = op.pages.shift() || endPage();
  if (req.includeResultSetMetadata) next.resultSetMetadata = op.metadata;
  return next;
}

const handler = {
  OpenSession(req) {
    const ns = req.initialNamespace;
    log.push({ method: 'OpenSession', clientProtocol: req.client_protocol,
               clientProtocolI64: req.client_protocol_i64 == null ? null : Number(req.client_protocol_i64),
               catalog: ns ? ns.catalogName : undefined, schema: ns ? ns.schemaName : undefined,
               canUseMultipleCatalogs: req.canUseMultipleCatalogs });
    if (ns && ns.catalogName === 'missing')
      return new T.TOpenSessionResp({ status: new T.TStatus({ statusCode: 3, errorMessage: 'plain',
        displayMessage: '[NO_SUCH_CATALOG_EXCEPTION] Catalog \'missing\' was not found.' }), serverProtocolVersion: 7 });
    return new T.TOpenSessionResp({
      status: ok(), serverProtocolVersion: 7, configuration: { 'spark.sql.ansi.enabled': 'true' },
      sessionHandle: new T.TSessionHandle({ sessionId: new T.THandleIdentifier({ guid: uuid(), secret: uuid() }) }),
    });
  },
  CloseSession(req) {
    log.push({ method: 'CloseSession', session: hex(req.sessionHandle.sessionId.guid) });
    return new T.TCloseSessionResp({ status: ok() });
  },
  ExecuteStatement: execute,
  GetOperationStatus: operationStatus,
  GetResultSetMetadata(req) {
    log.push({ method: 'GetResultSetMetadata' });
    return operations.get(hex(handleOf(req).operationId.guid)).metadata;
  },
  FetchResults: fetch,
  CancelOperation(req) {
    log.push({ method: 'CancelOperation', operation: hex(handleOf(req).operationId.guid) });
    return new T.TCancelOperationResp({ status: ok() });
  },
  CloseOperation(req) {
    log.push({ method: 'CloseOperation', operation: hex(handleOf(req).operationId.guid),
               hasResultSet: handleOf(req).hasResultSet });
    return new T.TCloseOperationResp({ status: ok() });
  },
};

// Each handler answers through a callback, so it runs while its request is
// being processed and its log entry can get the call's sequence id.
const callbacks = {};
for (const [name, fn] of Object.entries(handler))
  callbacks[name] = (req, done) => {
    let result;
    try {
      result = fn(req);
    } catch (e) {
      done(e);
      return;
    }
    done(null, result);
  };
const processor = new TCLIService.Processor(callbacks);

function serveThrift(body, res) {
  const receive = thrift.TBufferedTransport.receiver((transport) => {
    const input = new thrift.TBinaryProtocol(transport);
    const out = new thrift.TBufferedTransport(undefined, (buf) => {
      res.writeHead(200, { 'content-type': 'application/x-thrift' });
      res.end(buf);
    });
    processor.process(input, new thrift.TBinaryProtocol(out));
  });
  try {
    receive(body);
  } catch (e) {
    res.writeHead(400);
    res.end('unreadable call: ' + e.message);
  }
}

// The call's sequence id, as its header carries it.
function sequenceId(body) {
  if (body.length < 8) return null;
  const n = body.readUInt32BE(4);
  return body.length >= 12 + n ? body.readInt32BE(8 + n) : null;
}

const tls = process.argv.indexOf('--tls');
const serve = (req, res) => {
  if (req.method === 'GET' && req.url === '/__log') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(log));
    log = [];
    return;
  }
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    if (req.url !== endpoint) { res.writeHead(404); res.end(); return; }
    if (req.headers.authorization !== token) { res.writeHead(401); res.end('invalid access token'); return; }
    if (req.headers['content-type'] !== 'application/x-thrift') { res.writeHead(415); res.end(); return; }
    const seq = sequenceId(body);
    const key = body.toString('latin1');
    if (key.includes('SELECT unavailable') && !unavailableServed.has(key)) {
      unavailableServed.add(key);
      log.push({ method: 'HTTP 503', seq });
      res.writeHead(503, { 'content-type': 'application/json' });
      res.end('{"error_code":"TEMPORARILY_UNAVAILABLE","message":"The warehouse is starting"}');
      return;
    }
    const before = log.length;
    serveThrift(body, res);
    if (log.length > before) log[before].seq = seq;
  });
};
const server = tls < 0 ? http.createServer(serve)
  : https.createServer({ cert: fs.readFileSync(process.argv[tls + 1]), key: fs.readFileSync(process.argv[tls + 2]) }, serve);

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});

// SQL Server's TDS as tedious (the Node.js TDS client) speaks it, against our
// fake server (components/tds/tests/fake): the pre-login with TLS inside it,
// LOGIN7 with a good and a bad password, a query answering every value kind
// our TDS client decodes (and a row of NULLs), information messages, server
// errors, and what our transactions rely on: the server announcing a
// transaction's start and end (ENVCHANGE), XACT_ABORT, and rows of one
// INSERT going in together or not at all. (tedious drops a datetimeoffset's
// offset; FreeTDS's tsql reads it: tests/fake/tsql_check.py.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Connection, Request } from 'tedious';
import { start, top } from './support/stand-in.mjs';

const fakeDir = path.join(top, 'components', 'tds', 'tests', 'fake');
let scratch;
let fake;
let port;

before(async () => {
  scratch = mkdtempSync(path.join(tmpdir(), 'tedious-'));
  const [cert, key] = JSON.parse(execFileSync('python3', ['-c',
    'import certificate, json, sys; print(json.dumps(certificate.make(sys.argv[1])))', scratch], { cwd: fakeDir }));
  fake = await start('python3', [path.join(fakeDir, 'server.py'), '--cert', cert, '--key', key]);
  port = Number(fake.first);
});

after(() => {
  fake?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

function connect(password = 'Secret-1') {
  const connection = new Connection({
    server: 'localhost',
    authentication: { type: 'default', options: { userName: 'sa', password } },
    options: { port, encrypt: true, trustServerCertificate: true, rowCollectionOnRequestCompletion: true },
  });
  return new Promise((resolve, reject) => {
    connection.on('connect', (error) => (error ? reject(error) : resolve(connection)));
    connection.on('error', reject);
    connection.connect();
  });
}

function run(connection, sql, how = 'execSqlBatch') {
  return new Promise((resolve, reject) => {
    const request = new Request(sql, (error, rowCount, rows) => (error ? reject(error) : resolve({ rowCount, rows })));
    connection[how](request);
  });
}

let db;
test('logs in over TLS with the right password', async () => {
  db = await connect();
  const { rows } = await run(db, 'SELECT @@VERSION');
  assert.match(rows[0][0].value, /^Microsoft SQL Server 2022/);
});

test('a wrong password is the server\'s login error', async () => {
  await assert.rejects(connect('wrong'), (error) => {
    assert.equal(error.message, "Login failed for user 'sa'.");
    return true;
  });
});

test('every value kind reads as the fake means it, then a row of NULLs', async () => {
  const { rows } = await run(db, 'SELECT velmorine_types');
  assert.equal(rows.length, 2);
  const values = Object.fromEntries(rows[0].map((c) => [c.metadata.colName, c.value]));
  const types = Object.fromEntries(rows[0].map((c) => [c.metadata.colName, c.metadata.type.name]));
  assert.deepEqual(types, {
    tiny: 'IntN', small: 'IntN', int: 'Int', big: 'IntN', real: 'FloatN', float: 'FloatN', money: 'MoneyN',
    smallmoney: 'MoneyN', bit: 'BitN', text: 'NVarChar', ansi: 'VarChar', bin: 'VarBinary', id: 'UniqueIdentifier',
    dec0: 'DecimalN', dec3: 'DecimalN', dec38: 'DecimalN', dt: 'DateTimeN', sdt: 'DateTimeN', d: 'Date', t0: 'Time',
    t7: 'Time', dt2: 'DateTime2', dto: 'DateTimeOffset', dtoneg: 'DateTimeOffset', doc: 'Xml', long: 'NVarChar',
    old: 'Text', var: 'Variant',
  });
  const iso = (v) => v.toISOString();
  assert.deepEqual({
    ...values, bin: [...values.bin], dt: iso(values.dt), sdt: iso(values.sdt), d: iso(values.d), t0: iso(values.t0),
    t7: iso(values.t7), dt2: iso(values.dt2), dto: iso(values.dto), dtoneg: iso(values.dtoneg),
    long: values.long.length,
  }, {
    tiny: 200, small: -2, int: 7, big: '-5000000000', real: 1.5, float: 2.25, money: 12.3456, smallmoney: -1.5,
    bit: true, text: 'x\u00e9', ansi: 'caf\u00e9', bin: [0, 255], id: '6F9619FF-8B86-D011-B42D-00C04FC964FF',
    dec0: 123, dec3: -0.005, dec38: 1e38,
    dt: '2024-02-29T13:45:10.123Z', sdt: '2024-01-01T08:30:00.000Z', d: '0001-01-01T00:00:00.000Z',
    t0: '1970-01-01T23:59:59.000Z', t7: '1970-01-01T00:00:00.000Z', dt2: '2024-01-01T00:00:00.000Z',
    dto: '2024-01-01T04:30:00.000Z', dtoneg: '2024-01-01T01:30:00.000Z',
    doc: '<a>1</a>', long: 5000, old: 'legacy', var: 42,
  });
  assert.equal(values.t7.nanosecondsDelta, 0.0000001);
  assert.ok(rows[1].every((c) => c.value === null), JSON.stringify(rows[1].map((c) => c.value)));
});

test('a statement sent through sp_executesql is answered too', async () => {
  const { rows } = await run(db, 'SELECT 7 AS seven', 'execSql');
  assert.equal(rows[0][0].metadata.colName, 'seven');
  assert.equal(rows[0][0].value, 7);
});

test('a PRINT arrives as an information message', async () => {
  const seen = [];
  const listener = (info) => seen.push([info.number, info.message]);
  db.on('infoMessage', listener);
  await run(db, "PRINT 'hello'");
  db.off('infoMessage', listener);
  assert.deepEqual(seen, [[0, 'hello']]);
});

test('a server error carries its number and text, and the session goes on', async () => {
  await assert.rejects(run(db, 'SELECT 1/0'), (error) => {
    assert.equal(error.message, 'Divide by zero error encountered.');
    assert.equal(error.number, 8134);
    return true;
  });
  await assert.rejects(run(db, 'SELECT * FROM #nowhere'), { message: "Invalid object name '#nowhere'.", number: 208 });
  const { rows } = await run(db, 'SELECT 1 AS a, N\'x\' AS b');
  assert.deepEqual(rows[0].map((c) => c.value), [1, 'x']);
  db.close();
});

async function count(connection) {
  const { rows } = await run(connection, 'SELECT COUNT(*) AS n FROM k');
  return rows[0][0].value;
}

async function xactAbort(connection) {
  const { rows } = await run(connection, 'SELECT CAST(@@OPTIONS & 16384 AS int) AS xact_abort');
  return rows[0][0].value;
}

test('the server announces a transaction\'s start, commit and roll-back', async () => {
  const c = await connect();
  let rolledBack = 0;
  c.on('rollbackTransaction', () => rolledBack++);
  await run(c, 'BEGIN TRANSACTION');
  assert.equal(c.inTransaction, true);
  const descriptor = c.transactionDescriptors.at(-1);
  assert.equal(descriptor.length, 8);
  assert.notDeepEqual([...descriptor], Array(8).fill(0));
  await run(c, 'COMMIT TRANSACTION');
  assert.equal(c.inTransaction, false);
  await run(c, 'BEGIN TRANSACTION');
  await run(c, 'IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION');
  assert.equal(c.inTransaction, false);
  assert.equal(rolledBack, 1);
  c.close();
});

test('XACT_ABORT is the session\'s; with it on an error ends the transaction and undoes it', async () => {
  const c = await connect();
  await run(c, 'DELETE FROM k');
  assert.equal(await xactAbort(c), 0);
  await run(c, 'SET XACT_ABORT ON');
  assert.equal(await xactAbort(c), 16384);
  await run(c, 'BEGIN TRANSACTION; INSERT INTO k VALUES (1)');
  await assert.rejects(run(c, 'INSERT INTO k VALUES (1)'), { number: 2627 });
  assert.equal(c.inTransaction, false);
  assert.equal(await count(c), 0);
  // Off again, a failing statement leaves the transaction open with what it did.
  await run(c, 'SET XACT_ABORT OFF');
  assert.equal(await xactAbort(c), 0);
  await run(c, 'BEGIN TRANSACTION; INSERT INTO k VALUES (1)');
  await assert.rejects(run(c, 'INSERT INTO k VALUES (1)'), { number: 2627 });
  assert.equal(c.inTransaction, true);
  assert.equal(await count(c), 1);
  await run(c, 'IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION');
  assert.equal(await count(c), 0);
  c.close();
});

test('the rows of one INSERT go in together or not at all', async () => {
  const c = await connect();
  await run(c, 'DELETE FROM k');
  assert.equal((await run(c, 'INSERT INTO k VALUES (1), (2)')).rowCount, 2);
  await assert.rejects(run(c, 'INSERT INTO k VALUES (3), (2)'), { number: 2627 });
  await assert.rejects(run(c, 'INSERT INTO k VALUES (4), (4)'), { number: 2627 });
  assert.equal(await count(c), 2);
  await run(c, 'DELETE FROM k');
  c.close();
});

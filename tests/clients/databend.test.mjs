// Databend's own driver (npm databend-driver) against our stand-in for
// Databend's HTTP query handler (Databend in
// tools/velmorine-ipc/tests/sql_service_fakes.py): the login, statements and
// their counts, rows that come in pages with NULLs, the session's database
// (a USE changes it, and the driver carries the session the server answers),
// a BIGINT column as Int64, and errors.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { Client } from 'databend-driver';
import { start, top } from './support/stand-in.mjs';

let fake;
let conn;
let port;

before(async () => {
  fake = await start('python3', [path.join(top, 'tools', 'velmorine-ipc', 'tests', 'sql_service_fakes.py'),
    'databend', 'Basic YWxpY2U6cHc=']);  // alice:pw
  port = new URL(fake.first).port;
  conn = await new Client(`databend://alice:pw@127.0.0.1:${port}/default?sslmode=disable`).getConn();
});

after(() => fake?.stop());

test('the login and the server\'s version', async () => {
  assert.equal(await conn.version(), '8.0.26-v1.2.800-fake(rust-1.88.0)');
});

test('statements answer their counts', async () => {
  assert.equal(await conn.exec('CREATE TABLE t (id INTEGER, name TEXT, score REAL)'), 0);
  assert.equal(await conn.exec("INSERT INTO t VALUES (1, 'one', 1.5), (2, NULL, NULL), (3, 'three', -2.25), (4, 'four', 0)"), 4);
  assert.equal(await conn.exec("UPDATE t SET name = 'uno' WHERE id = 1"), 1);
});

test('rows come through every page, typed by the schema, NULLs as null', async () => {
  const rows = [];
  for await (const row of await conn.queryIter('SELECT id, name, score FROM t ORDER BY id')) rows.push(row.values());
  assert.deepEqual(rows, [[1, 'uno', 1.5], [2, null, null], [3, 'three', -2.25], [4, 'four', 0]]);
  const first = await conn.queryRow('SELECT count(*) AS n FROM t');
  assert.deepEqual(first.values(), [4]);
  const all = await conn.queryAll('SELECT name FROM t WHERE id > 2 ORDER BY id');
  assert.deepEqual(all.map((r) => r.values()), [['three'], ['four']]);
});

test('a USE changes the session\'s database, and the next statements run in it', async () => {
  const other = await new Client(`databend://alice:pw@127.0.0.1:${port}/default?sslmode=disable`).getConn();
  assert.deepEqual((await other.queryRow('SELECT currentDatabase()')).values(), ['default']);
  await other.exec('USE sales');
  assert.deepEqual((await other.queryRow('SELECT currentDatabase()')).values(), ['sales']);
  assert.equal((await other.info()).database, 'sales');
  await other.close();
});

test('a BIGINT column is Int64: the schema says so and a value past 32 bits reads whole', async () => {
  await conn.exec('CREATE TABLE wide (n BIGINT NOT NULL)');
  assert.equal(await conn.exec('INSERT INTO wide VALUES (5000000000), (-7)'), 2);
  const rows = await conn.queryIter('SELECT n FROM wide ORDER BY n');
  assert.deepEqual(rows.schema().fields(), [{ name: 'n', dataType: 'Int64' }]);
  const values = [];
  for await (const row of rows) values.push(row.values());
  assert.deepEqual(values, [[-7], [5000000000]]);
});

test('a failing statement is the server\'s error, and the connection goes on', async () => {
  await assert.rejects(conn.queryRow('SELECT * FROM nowhere'), /no such table: nowhere/);
  assert.deepEqual((await conn.queryRow('SELECT 1 + 1')).values(), [2]);
});

test('a wrong password is refused', async () => {
  await assert.rejects(new Client(`databend://alice:wrong@127.0.0.1:${port}/default?sslmode=disable`).getConn());
});

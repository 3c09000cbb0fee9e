// Turso's own client, @libsql/client, against the pipeline stand-in of
// ../sql_service_fakes.py: statements with positional and named arguments,
// batches (all or nothing), interactive transactions kept across requests
// by the stream's baton, and several statements in one text.
//
//   node --test tools/velmorine-ipc/tests/turso-client/
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { createClient } from '@libsql/client';

const here = path.dirname(fileURLToPath(import.meta.url));
let fake;
let client;

before(async () => {
  fake = spawn('python3', [path.join(here, '..', 'sql_service_fakes.py'), 'turso', 'Bearer tok'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: fake.stdout });
  const base = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    fake.once('exit', (code) => reject(new Error('the stand-in stopped with ' + code)));
  });
  client = createClient({ url: base, authToken: 'tok' });
  await client.execute('CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB, score REAL)');
});

after(() => {
  client?.close();
  fake?.kill();
});

async function ids() {
  const rs = await client.execute('SELECT id FROM t ORDER BY id');
  return rs.rows.map((r) => Number(r.id));
}

test('execute with positional arguments', async () => {
  const ins = await client.execute({
    sql: 'INSERT INTO t (id, name, data, score) VALUES (?, ?, ?, ?)',
    args: [1, 'one', new Uint8Array([0, 255, 7, 128]), 1.5],
  });
  assert.equal(ins.rowsAffected, 1);
  assert.equal(Number(ins.lastInsertRowid), 1);
  const rs = await client.execute({ sql: 'SELECT id, name, data, score, NULL AS absent FROM t WHERE id = ?', args: [1] });
  assert.deepEqual(rs.columns, ['id', 'name', 'data', 'score', 'absent']);
  assert.equal(rs.rows.length, 1);
  const row = rs.rows[0];
  assert.equal(row.id, 1);
  assert.equal(row.name, 'one');
  assert.deepEqual([...new Uint8Array(row.data)], [0, 255, 7, 128]);
  assert.equal(row.score, 1.5);
  assert.equal(row.absent, null);
});

test('execute with named arguments of every prefix', async () => {
  await client.execute({ sql: 'INSERT INTO t (id, name) VALUES (:id, :name)', args: { id: 2, name: 'two' } });
  await client.execute({ sql: 'INSERT INTO t (id, name) VALUES (@id, $name)', args: { '@id': 3, $name: 'three' } });
  const rs = await client.execute({ sql: 'SELECT name FROM t WHERE id IN (:a, :b) ORDER BY id', args: { a: 2, b: 3 } });
  assert.deepEqual(rs.rows.map((r) => r.name), ['two', 'three']);
});

test('a batch runs whole or not at all', async () => {
  const results = await client.batch([
    { sql: 'INSERT INTO t (id, name) VALUES (?, ?)', args: [10, 'ten'] },
    { sql: 'INSERT INTO t (id, name) VALUES (?, ?)', args: [11, 'eleven'] },
    'SELECT count(*) AS n FROM t WHERE id >= 10',
  ], 'write');
  assert.equal(results.length, 3);
  assert.equal(results[0].rowsAffected, 1);
  assert.equal(Number(results[2].rows[0].n), 2);
  await assert.rejects(client.batch([
    { sql: 'INSERT INTO t (id, name) VALUES (?, ?)', args: [12, 'twelve'] },
    { sql: 'INSERT INTO t (id, name) VALUES (?, ?)', args: [10, 'ten again'] },
  ], 'write'), /UNIQUE constraint failed/);
  assert.deepEqual(await ids(), [1, 2, 3, 10, 11]);
});

test('an interactive transaction commits, another rolls back', async () => {
  const tx = await client.transaction('write');
  await tx.execute({ sql: 'INSERT INTO t (id, name) VALUES (?, ?)', args: [20, 'twenty'] });
  const inside = await tx.execute('SELECT count(*) AS n FROM t WHERE id = 20');
  assert.equal(Number(inside.rows[0].n), 1);
  await tx.commit();
  const undone = await client.transaction('write');
  await undone.execute({ sql: 'INSERT INTO t (id, name) VALUES (?, ?)', args: [21, 'twenty-one'] });
  await undone.rollback();
  undone.close();
  assert.deepEqual(await ids(), [1, 2, 3, 10, 11, 20]);
});

test('several statements in one text, and the engine error text', async () => {
  await client.executeMultiple('INSERT INTO t (id) VALUES (30); INSERT INTO t (id) VALUES (31);');
  assert.deepEqual(await ids(), [1, 2, 3, 10, 11, 20, 30, 31]);
  await assert.rejects(client.execute('SELECT * FROM nowhere'), /no such table: nowhere/);
});

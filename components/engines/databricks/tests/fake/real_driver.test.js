// The fake warehouse against the service's own things, so that it cannot share
// a misreading with our client: its IDL field by field against the TCLIService
// definitions that @databricks/sql ships, and that driver itself opening a
// session, executing, fetching every page (NULLs included) and closing.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');

const here = __dirname;
const realTypes = require.resolve('@databricks/sql/thrift/TCLIService_types.js');

// Struct name -> field id -> "name type", read from generated Node.js code
// (each struct's write function names every field with its id and wire type),
// and the element types of its lists and maps.
function fieldsOf(source) {
  const out = new Map();
  for (const m of source.matchAll(/(\w+)\.prototype\.write = function\(output\) \{([\s\S]*?)\n\};/g)) {
    const fields = new Map();
    for (const f of m[2].matchAll(/writeFieldBegin\('(\w+)', Thrift\.Type\.(\w+), (-?\d+)\)/g)) fields.set(Number(f[3]), `${f[1]} ${f[2]}`);
    const elements = [...m[2].matchAll(/write(?:List|Map|Set)Begin\(([^,)]*(?:, [^,)]*)?),/g)].map((e) => e[1]);
    out.set(m[1], { fields, elements });
  }
  return out;
}

test('every field of our IDL is the same field in the real TCLIService definitions', () => {
  const gen = fs.mkdtempSync(path.join(os.tmpdir(), 'tcli-'));
  try {
    execFileSync('thrift', ['--gen', 'js:node', '-out', gen, path.join(here, 'tcli.thrift')], { stdio: 'ignore' });
    const ours = fieldsOf(fs.readFileSync(path.join(gen, 'tcli_types.js'), 'utf8'));
    const real = fieldsOf(fs.readFileSync(realTypes, 'utf8'));
    const differ = [];
    let count = 0;
    for (const [struct, { fields, elements }] of ours) {
      const theirs = real.get(struct);
      assert.ok(theirs, `${struct} is not a real structure`);
      for (const [id, field] of fields) {
        count++;
        if (theirs.fields.get(id) !== field) differ.push(`${struct}.${id}: ours ${field}, real ${theirs.fields.get(id)}`);
      }
      for (const e of elements) if (!theirs.elements.includes(e)) differ.push(`${struct}: element types ${e}`);
    }
    assert.deepEqual(differ, []);
    assert.ok(count > 100, `only ${count} fields compared`);
  } finally {
    fs.rmSync(gen, { recursive: true, force: true });
  }
});

let dir;
let fake;
let port;
let client;
let session;

async function takeLog() {
  const { request } = require('node:https');
  return new Promise((resolve, reject) => {
    request({ host: '127.0.0.1', port, path: '/__log', ca: fs.readFileSync(path.join(dir, 'cert.pem')) }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve(JSON.parse(Buffer.concat(chunks).toString())));
    }).on('error', reject).end();
  });
}
const methods = (log) => log.map((c) => c.method);

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'warehouse-tls-'));
  // The driver speaks only HTTPS: a certificate for loopback, made here.
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', path.join(dir, 'key.pem'), '-out', path.join(dir, 'cert.pem')],
  { stdio: 'ignore' });
  fake = spawn('node', [path.join(here, 'warehouse.js'), '--tls', path.join(dir, 'cert.pem'), path.join(dir, 'key.pem')],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  port = await new Promise((resolve, reject) => {
    let line = '';
    fake.stdout.on('data', (c) => {
      line += c;
      const m = line.match(/^listening (\d+)\n/);
      if (m) resolve(Number(m[1]));
    });
    fake.on('exit', () => reject(new Error(`the fake warehouse ended: ${line}`)));
  });
  const { DBSQLClient } = require('@databricks/sql');
  client = new DBSQLClient();
  await client.connect({
    host: '127.0.0.1', port, path: '/sql/1.0/warehouses/w1', token: 'dapi-test',
    customCaCert: fs.readFileSync(path.join(dir, 'cert.pem')), telemetryEnabled: false,
  });
  session = await client.openSession();
});

after(async () => {
  if (client) await client.close();
  if (fake) fake.kill();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('the driver polls, asks for the metadata and fetches every column page, NULLs included', async () => {
  await takeLog();
  const op = await session.executeStatement('SELECT people');
  const rows = await op.fetchAll();
  assert.deepEqual(rows.map((r) => ({ ...r })), [{ id: 1, name: 'a' }, { id: null, name: 'b' }, { id: 3, name: null }]);
  const schema = await op.getSchema();
  assert.deepEqual(schema.columns.map((c) => c.columnName), ['id', 'name']);
  await op.close();
  const log = methods(await takeLog());
  assert.equal(log[0], 'ExecuteStatement');
  assert.ok(log.includes('GetOperationStatus'), log.join());
  assert.ok(log.includes('GetResultSetMetadata'), log.join());
  // Two pages of rows, then the empty one that ends them.
  assert.equal(log.filter((m) => m === 'FetchResults').length, 3, log.join());
  assert.equal(log.at(-1), 'CloseOperation');
});

test('the driver reads the row-based reply up to its format, which it does not take', async () => {
  // Our client reads row-based pages too; the driver only gets as far as
  // the metadata that names the format, so nothing outside proves the rows.
  const op = await session.executeStatement('SELECT poll');
  await assert.rejects(op.fetchAll(), { message: 'Unsupported result format: ROW_BASED_SET' });
  await op.close();
});

test('the driver takes the direct results and the pages after them, and stops at the last', async () => {
  await takeLog();
  const op = await session.executeStatement('SELECT pages');
  const rows = await op.fetchAll();
  assert.deepEqual(rows.map((r) => r.n), [1, 2, 3, 4, 5, 6]);
  await op.close();
  const log = methods(await takeLog());
  assert.deepEqual(log.filter((m) => m === 'FetchResults').length, 3, log.join());
});

test('the driver reads every kind of column with its NULLs', async () => {
  const op = await session.executeStatement('SELECT direct');
  const rows = await op.fetchAll();
  await op.close();
  assert.equal(rows.length, 2);
  const [first, second] = rows;
  assert.equal(first.b, true);
  assert.equal(first.t, -1);
  assert.equal(first.s, -32768);
  assert.equal(first.i, 70000);
  assert.equal(first.str, 'héllo');
  assert.deepEqual({ ...second }, { b: null, t: null, s: null, i: null, l: null, f: null, d: null, str: 'x', bin: null, arr: '[]' });
});

test('closing the session reaches the warehouse with the handle it opened', async () => {
  await takeLog();
  await session.close();
  session = undefined;
  const log = await takeLog();
  assert.deepEqual(methods(log), ['CloseSession']);
  assert.match(log[0].session, /^[0-9a-f]{32}$/);
});

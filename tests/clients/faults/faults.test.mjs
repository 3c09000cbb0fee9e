// A proof that cannot fail proves nothing: each fault of faults.mjs is put
// into a fresh copy of the stand-ins, and the checks named for it must fail
// there, while the same checks pass on an unaltered copy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import path from 'node:path';
import { checkout } from '../support/stand-in.mjs';
import { faults } from './faults.mjs';

const standIns = ['tools/velmorine-ipc/tests/sql_service_fakes.py', 'components/tds/tests/fake',
  'components/engines/databricks/tests/fake'];

// The stand-ins' files, each folder's installed packages linked, not copied.
function copyOfStandIns() {
  const root = mkdtempSync(path.join(tmpdir(), 'stand-in-fault-'));
  for (const part of standIns) {
    const skipped = (from) => from.includes('__pycache__') || path.basename(from) === 'node_modules' ||
      path.basename(from).startsWith('.gen-');
    cpSync(path.join(checkout, part), path.join(root, part), { recursive: true, filter: (from) => !skipped(from) });
    const packages = path.join(checkout, part, 'node_modules');
    if (existsSync(packages)) symlinkSync(packages, path.join(root, part, 'node_modules'));
  }
  return root;
}

function applied(root, fault) {
  const file = path.join(root, fault.file);
  const text = readFileSync(file, 'utf8');
  const found = text.split(fault.from).length - 1;
  assert.equal(found, 1, `"${fault.from}" is in ${fault.file} ${found} times, not once: the fault no longer fits`);
  writeFileSync(file, text.replace(fault.from, () => fault.to));
}

const pattern = (name) => name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// {passed, output} of one check on the stand-ins under root. A check's file
// is an outside client's tests of tests/clients, or, with `beside`, tests
// that live beside their stand-in (and so in the copy).
function run(check, root) {
  const env = { ...process.env, VELMORINE_STAND_IN_ROOT: root };
  delete env.NODE_TEST_CONTEXT;  // the child is a run of its own, not a part of this one
  const [command, args] = check.command
    ? ['python3', [path.join(root, check.command)]]
    : [process.execPath, ['--test', ...check.names.map((n) => `--test-name-pattern=${pattern(n)}`),
        check.beside ? path.join(root, check.file) : path.join(checkout, 'tests', 'clients', check.file)]];
  return new Promise((resolve) => {
    execFile(command, args, { env, timeout: 120_000, maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
      resolve({ passed: !error, output: `${stdout}${stderr}` });
    });
  });
}

const label = (check) => check.command ?? `${check.file}: ${check.names.join(' | ')}`;

// Each check passes on the unaltered stand-ins first, once for every fault
// that names it, and it really runs tests.
const controls = new Map();
function control(check) {
  const key = label(check);
  if (!controls.has(key)) {
    controls.set(key, (async () => {
      const root = copyOfStandIns();
      try {
        return await run(check, root);
      } finally {
        rmSync(root, { recursive: true, force: true });
      }
    })());
  }
  return controls.get(key);
}

// Each check is a run of a few seconds, mostly waiting on its stand-in.
const concurrency = Math.max(2, Math.min(8, availableParallelism()));

test('each deliberate fault in a stand-in fails the checks that pin it', { concurrency }, async (t) => {
  await Promise.all(faults.map((fault) => t.test(fault.name, async () => {
    for (const check of fault.checks) {
      const clean = await control(check);
      assert.ok(clean.passed, `${label(check)} fails on the unaltered stand-ins:\n${clean.output}`);
      if (!check.command) assert.match(clean.output, /^# pass [1-9]/m, `${label(check)} ran no test`);
      const root = copyOfStandIns();
      try {
        applied(root, fault);
        const broken = await run(check, root);
        assert.equal(broken.passed, false, `${label(check)} still passes with the fault in place`);
      } finally {
        rmSync(root, { recursive: true, force: true });
      }
    }
  })));
});

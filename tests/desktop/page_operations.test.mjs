// The pages, the stub shells of the browser tests and the desktop shell agree
// on one list of "shell:" operations, the rows of the shell's operation tables
// (page_operation_table.hpp): the pages call only listed ones, the stubs answer
// only listed ones, and the desktop shell's sources answer every listed one.
// The desktop lane then calls them in the real window.
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { shellOperationTables, shellOperations } from "../../web/e2e/support/native-shell.mjs";

const top = new URL("../..", import.meta.url).pathname;
const read = (path) => readFileSync(join(top, path), "utf8");
const listed = new Set(shellOperations());
const tables = shellOperationTables();

function files(dir, out = []) {
  for (const name of readdirSync(join(top, dir))) {
    const path = join(dir, name);
    if (statSync(join(top, path)).isDirectory()) files(path, out);
    else if (/\.(ts|tsx|mjs|js)$/.test(name) && !/\.test\./.test(name)) out.push(path);
  }
  return out;
}
const called = (text) => [...text.matchAll(/["'`]shell:([a-z_]+)["'`]/g)].map((m) => m[1]);

test("the list has no name twice", () => {
  assert.equal(listed.size, shellOperations().length);
});

test("the pages call only listed operations", () => {
  const unknown = files("web/src").flatMap((f) => called(read(f)).filter((op) => !listed.has(op)).map((op) => `${f}: ${op}`));
  assert.deepEqual(unknown, []);
});

test("the stub shells answer only listed operations", () => {
  for (const f of ["web/e2e/support/native-shell.mjs", "web/e2e/stub-bridge.js", "web/e2e/server.mjs"]) {
    const unknown = called(read(f)).filter((op) => !listed.has(op));
    assert.deepEqual(unknown, [], `${f} answers operations the desktop shell does not have`);
  }
});

test("the stub bridge refuses what the desktop shell does not have, from the same list", () => {
  const text = read("web/e2e/stub-bridge.js");
  const inline = [...text.match(/const SHELL_OPERATIONS = \[([^\]]*)\]/)[1].matchAll(/"([a-z_]+)"/g)].map((m) => m[1]);
  assert.deepEqual(inline, shellOperations());
});

test("the list is the shell's three tables, none of them empty", () => {
  for (const name of ["kCommonPageOperations", "kWindowSystemPageOperations", "kApplicationPageOperations"])
    assert.ok(tables[name]?.length > 0, name);
  assert.equal(Object.keys(tables).length, 3);
});

// The compiler holds every common and window-system row to its handler (a
// function beside the row; a PageHost member each shell must have); the
// application's handlers are added at start-up, so their adding is read here.
test("the desktop shell answers every listed operation", () => {
  const host = read("platform/shell/include/platform/page_operation_table.hpp");
  const gtk = read("platform/gtk/src/page_host.cpp");
  for (const op of tables.kWindowSystemPageOperations) {
    assert.match(host, new RegExp(`\\{"${op}", .*&PageHost::${op}\\}`), `${op} is handled by the shell's PageHost`);
    assert.match(gtk, new RegExp(`void GtkShell::${op}\\(PageCall& call\\)`), `${op} is answered by the GTK shell`);
  }
  const added = read("platform/http-fetch/src/page_operations.cpp") + read("app/core/src/updater.cpp");
  assert.deepEqual(tables.kApplicationPageOperations.filter((op) => !added.includes(`&Handlers::${op}`)), []);
});

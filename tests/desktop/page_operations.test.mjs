// The pages, the stub shells of the browser tests and the desktop shell agree
// on one list of "shell:" operations (page_operation_names.hpp): the pages call
// only listed ones, the stubs answer only listed ones, and the desktop shell's
// sources answer every listed one. The desktop lane then calls them in the real
// window.
import assert from "node:assert/strict";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { shellOperations } from "../../web/e2e/support/native-shell.mjs";

const top = new URL("../..", import.meta.url).pathname;
const read = (path) => readFileSync(join(top, path), "utf8");
const listed = new Set(shellOperations());
const header = read("platform/shell/include/platform/page_operation_names.hpp");
const block = (name) => [...header.match(new RegExp(`${name}\\[\\] = \\{([^}]*)\\}`))[1].matchAll(/"([a-z_]+)"/g)].map((m) => m[1]);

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

test("the desktop shell answers every listed operation", () => {
  const answered = (path) => new Set([...read(path).matchAll(/op == "([a-z_]+)"/g)].map((m) => m[1]));
  const common = answered("platform/shell/src/page_operations.cpp");
  const gtk = answered("platform/gtk/src/page_host.cpp");
  assert.deepEqual(block("kCommonPageOperations").filter((op) => !common.has(op)), []);
  assert.deepEqual(block("kWindowSystemPageOperations").filter((op) => !gtk.has(op)), []);
  const added = read("platform/http-fetch/src/page_operations.cpp") + read("app/core/src/updater.cpp");
  assert.deepEqual(block("kApplicationPageOperations").filter((op) => !added.includes(`"${op}"`)), []);
});

// Serves one PGlite data directory over PostgreSQL's wire protocol on a Unix
// socket, for the pglite driver that started this process. The driver lays
// this file out beside the packages it carries (node_modules/), in a private
// 0700 directory that also holds the socket, and stops us with SIGINT when
// its last connection to the directory closes (or when it dies).
//
//   node bridge.mjs <data directory> <socket path>
//
// Every extension that PGlite ships is loaded, so a database made with any of
// them opens. A line "error: <text>" on stderr is the driver's report of why
// the directory could not be served.
import { PGlite } from "@electric-sql/pglite";
import { PGLiteSocketServer } from "@electric-sql/pglite-socket";
import { existsSync, readdirSync, readFileSync } from "node:fs";

function fail(text) {
  process.stderr.write(`error: ${text}\n`);
  process.exit(1);
}

const [dataDir, socketPath] = process.argv.slice(2);
if (!dataDir || !socketPath) fail("usage: node bridge.mjs <data directory> <socket path>");

// An extension that asks to be preloaded (pg_stat_statements) would have
// PGlite write a postgresql.conf of that one line over the directory's own,
// and the directory would then open only with that extension loaded. Its
// files are laid out all the same; whether it is preloaded stays what the
// directory's own postgresql.conf says.
function withoutPreloading(extension) {
  return {
    ...extension,
    setup: async (...args) => {
      const { sharedPreloadLibraries: _ignored, ...rest } = (await extension.setup(...args)) ?? {};
      return rest;
    },
  };
}

async function shippedExtensions() {
  const contrib = new URL("./node_modules/@electric-sql/pglite/dist/contrib/", import.meta.url);
  const modules = [];
  for (const file of readdirSync(contrib).filter((f) => f.endsWith(".js")).sort())
    modules.push(await import(new URL(file, contrib).href));
  modules.push(await import("@electric-sql/pglite-pgvector"));
  const extensions = {};
  for (const module of modules)
    for (const [name, extension] of Object.entries(module)) extensions[name] = withoutPreloading(extension);
  return extensions;
}

// PGlite's own failure says little when the directory holds another major
// release's data; the directory's PG_VERSION says which.
function whyNotOpened(error) {
  const versionFile = `${dataDir}/PG_VERSION`;
  const release = existsSync(versionFile) ? readFileSync(versionFile, "utf8").trim() : "";
  const text = error instanceof Error ? error.message : String(error);
  return `PGlite could not open the data directory: ${text}` +
    (release ? ` (the directory holds PostgreSQL ${release} data)` : "");
}

let db;
try {
  db = await PGlite.create({ dataDir, extensions: await shippedExtensions() });
} catch (error) {
  fail(whyNotOpened(error));
}

// One PGlite session serves every connection: the server hands it to one
// connection at a time, and to the same one for as long as that connection
// keeps a transaction open.
const server = new PGLiteSocketServer({ db, path: socketPath, maxConnections: 256 });
try {
  await server.start();
} catch (error) {
  fail(`Could not listen on ${socketPath}: ${error instanceof Error ? error.message : error}`);
}
process.stdout.write("ready\n");

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  try {
    await server.stop();
    await db.close();  // the last checkpoint: the directory is whole on disk
  } catch (error) {
    fail(`PGlite did not close cleanly: ${error instanceof Error ? error.message : error}`);
  }
  process.exit(0);
}
process.on("SIGINT", stop);
process.on("SIGTERM", stop);

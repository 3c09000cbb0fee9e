// PGlite's own package (drivers/node_modules, the version the pglite driver
// carries) on a data directory, for pglite_package_lines.py:
//
//   node pglite_package.mjs make <dir>    makes the database the lines read
//   node pglite_package.mjs read <dir>    prints what the lines wrote, as JSON
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import path from "node:path";

const drivers = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "drivers");
const load = createRequire(path.join(drivers, "package.json"));
const { PGlite } = load("@electric-sql/pglite");
const { hstore } = load("@electric-sql/pglite/contrib/hstore");
const { vector } = load("@electric-sql/pglite-pgvector");

const [mode, dataDir] = process.argv.slice(2);
const db = await PGlite.create({ dataDir, extensions: { hstore, vector } });

if (mode === "make") {
  await db.exec(`
    CREATE EXTENSION hstore;
    CREATE EXTENSION vector;
    CREATE TABLE items (
      id int8 PRIMARY KEY, name text, qty int4, small int2, ratio float8, ok bool, price numeric(12, 3),
      born date, payload bytea, tags text[], attrs hstore, embedding vector(3), doc jsonb, owner oid
    );
    INSERT INTO items VALUES
      (1, 'één', 7, -2, 2.5, true, 12345.678, '2024-02-29', '\\x00ff10', '{a,b}', 'colour=>red', '[1,2,3]',
       '{"k": [1, null]}', 42),
      (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  `);
} else if (mode === "read") {
  const rows = await db.query(
    "SELECT id, name, attrs -> 'size' AS size, embedding::text AS embedding FROM items ORDER BY id");
  process.stdout.write(JSON.stringify(rows.rows) + "\n");
} else {
  process.stderr.write(`unknown mode ${mode}\n`);
  process.exitCode = 2;
}
await db.close();

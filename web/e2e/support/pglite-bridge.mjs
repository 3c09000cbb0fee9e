// A PostgreSQL database inside the test process (PGlite) behind a page's SQL
// commands: the page's calls of connect and sql_* are answered from it through
// the browser context's routing, so a database window runs its real catalog
// and data statements on a real engine with the stub bridge and no server.
// The test can hold a connect attempt, make the next one fail, and read every
// statement that was sent. Every other command goes on to the stub bridge.
import { PGlite } from "@electric-sql/pglite";
import { REJECTION_TYPE } from "../server.mjs";
import { pack } from "./packed.mjs";

/** A cell as the back end's text decoding gives it: dates and JSON as their text. */
const cell = (v) => (v instanceof Date ? v.toISOString() : v !== null && typeof v === "object" && !(v instanceof Uint8Array) && !Array.isArray(v) ? JSON.stringify(v) : v);

export async function pgliteBridge(setupSql) {
  const db = await PGlite.create();
  await db.exec(setupSql);
  const typeNames = new Map((await db.query("SELECT oid, typname FROM pg_type", [], { rowMode: "array" })).rows);
  /** What the page sent: { cmd, sql } for a statement, { cmd, sqls } for a transaction, { cmd, database } for a connect. */
  const sent = [];
  let held = null;
  let failure = null;

  const run = (sql) => db.query(sql, [], { rowMode: "array" });
  async function answer(cmd, args) {
    switch (cmd) {
      case "connect": {
        sent.push({ cmd, database: args.config?.options?.database });
        await held?.promise;
        if (failure !== null) { const text = failure; failure = null; return { rejected: text }; }
        return { json: null };
      }
      case "sql_select": {
        sent.push({ cmd, sql: args.sql });
        return { bytes: pack((await run(args.sql)).rows.map((r) => r.map(cell))) };
      }
      case "sql_query": {
        sent.push({ cmd, sql: args.sql });
        const r = await run(args.sql);
        return { bytes: pack({
          columns: r.fields.map((f) => ({ name: f.name, datatype: typeNames.get(f.dataTypeID) ?? "text" })),
          rows: r.rows.map((row) => row.map(cell)),
          rows_affected: r.fields.length ? null : BigInt(r.affectedRows ?? 0),
          duration: 1,
        }) };
      }
      case "sql_execute":
        sent.push({ cmd, sql: args.sql });
        await db.exec(args.sql);
        return { json: null };
      case "sql_transaction":
        sent.push({ cmd, sqls: args.sqls });
        await db.transaction(async (tx) => { for (const sql of args.sqls) await tx.exec(sql); });
        return { json: null };
      // The statement as it came: the previews read the same, unformatted.
      case "format": return { json: args.sql };
      default: return null;
    }
  }

  return {
    db,
    sent,
    /** Holds every connect attempt until the answered function is called. */
    hold() {
      let release;
      held = { promise: new Promise((resolve) => { release = resolve; }) };
      return () => { held = null; release(); };
    },
    /** The next connect attempt fails with this text. */
    failNextConnect(text) { failure = text; },
    attach(context) {
      return context.route("**/__stub/invoke/**", async (route) => {
        const cmd = decodeURIComponent(new URL(route.request().url()).pathname.split("/").pop());
        let out;
        try {
          out = await answer(cmd, JSON.parse(route.request().postData() || "{}"));
        } catch (error) {
          out = { rejected: String(error?.message ?? error) };
        }
        if (out === null) return route.fallback();
        if (out.bytes) return route.fulfill({ status: 200, contentType: "application/octet-stream", body: out.bytes });
        if ("rejected" in out) return route.fulfill({ status: 200, contentType: REJECTION_TYPE, body: JSON.stringify(out.rejected) });
        return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(out.json) });
      });
    },
    close: () => db.close(),
  };
}

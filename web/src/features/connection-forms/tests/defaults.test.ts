import { describe, expect, it } from "vitest";
import { createConnectionConfig, defaultOptions } from "../defaults";
import { bannerOf, defaultPort, kindOf, KINDS, NEW_MENU_ORDER, type Kind } from "../kinds";
import { parsePort } from "../fields";
import { riskyReferences, secretReference, withoutSecrets } from "../secrets";
import { valueAt, withValue } from "../edit";
import { knownKinds, type KnownKind } from "../../kinds/tests/known-kinds";

const material = { cert: null, key: null, ca: null };

// Every kind's new-connection options, as the back end's records read them.
const DEFAULTS: Record<KnownKind, object> = {
  SQLite: { path: "", readonly: false, initial: null },
  SQLCipher: { path: "", readonly: false, key: "", initial: null },
  PostgreSQL: { host: null, port: null, user: "", password: "", database: "", readonly: false, initial: null, tls: { mode: "Preferred", config: material }, proxy: null },
  PGlite: { path: "", readonly: false, initial: null },
  CockroachDB: { host: null, port: null, user: "", password: "", database: "", readonly: false, initial: null, tls: { mode: "Preferred", config: material }, proxy: null },
  QuestDB: { protocol: "pgwire", host: null, port: null, user: "", password: "", readonly: false, tls: { mode: "Preferred", config: material }, proxy: null },
  MySQL: { host: null, port: null, user: "", password: null, database: null, readonly: false, initial: null, tls: { mode: "Disabled", config: material }, proxy: null },
  MariaDB: { host: null, port: null, user: "", password: null, database: null, readonly: false, initial: null, tls: { mode: "Disabled", config: material }, proxy: null },
  "Manticore Search": { host: null, port: null, readonly: false, initial: null, tls: { mode: "Disabled", config: material }, proxy: null },
  MSSQL: { host: null, port: null, auth: { type: "sqlserver", options: { user: "", password: "" } }, database: "", readonly: false, initial: null },
  ClickHouse: { protocol: "http", host: "", port: null, user: "", password: "", database: "", readonly: false, proxy: null },
  chDB: { path: "", database: "", readonly: false, initial: null },
  Databend: { protocol: "http", host: "", port: null, user: "", password: "", database: "", readonly: false, proxy: null },
  BigQuery: { project_id: null, dataset: null, auth: { type: "jsonkey", options: { content: null } }, readonly: false },
  Trino: { protocol: "http", host: "", port: null, user: "", auth: { type: "none" }, catalog: "", schema: "", allow_invalid_certs: false, readonly: false, proxy: null },
  Presto: { protocol: "http", host: "", port: null, user: "", auth: { type: "none" }, catalog: "", schema: "", allow_invalid_certs: false, readonly: false, proxy: null },
  Databricks: { protocol: "https", host: "", port: null, http_path: "", auth: { type: "token", options: { token: "" } }, catalog: null, schema: null, allow_invalid_certs: false, readonly: false, proxy: null },
  DuckDB: { path: "", readonly: false, initial: null },
  Turso: { database: { type: "remote", options: { url: "", token: "" } }, readonly: false, initial: null },
  Rqlite: { https: false, host: null, port: null, user: null, password: null, allow_invalid_certs: false, readonly: false, proxy: null },
  Korvanta: { host: null, port: null, path: "", password: "", readonly: false, initial: null, proxy: null },
  "Cloudflare D1": { account_id: "", database_id: "", api_token: "", api_origin: null, readonly: false },
  "Workers Analytics Engine": { account_id: "", api_token: "", readonly: false },
  "R2 SQL": { account_id: "", bucket_name: "", api_token: "", readonly: false },
  "Cloudflare Workers KV": { account_id: "", api_token: "", default_namespace: "", readonly: false },
  Redis: { host: null, port: null, username: null, password: null, readonly: false, tls: { enabled: false, insecure: false, config: material }, proxy: null },
  S3: { access_key: "", secret_key: "", endpoint: "", region: "", default_bucket: "", list_all_buckets: false, readonly: false },
};

describe("kinds", () => {
  it("every kind once, each once in the New Connection menu", () => {
    expect(new Set(KINDS).size).toBe(KINDS.length);
    for (const kind of knownKinds) expect(KINDS).toContain(kind);
    expect([...NEW_MENU_ORDER].sort()).toEqual([...KINDS].sort());
    expect(kindOf("LibSQL")).toBe("Turso");
    expect(kindOf("FastSQLite")).toBe("Rqlite");
    expect(kindOf("Oracle")).toBeNull();
  });

  it("ports follow the protocol where it matters", () => {
    expect([defaultPort("PostgreSQL"), defaultPort("CockroachDB"), defaultPort("QuestDB"), defaultPort("Redis")]).toEqual([5432, 26257, 8812, 6379]);
    expect([defaultPort("ClickHouse"), defaultPort("ClickHouse", true), defaultPort("Databend", true), defaultPort("Databricks")]).toEqual([8123, 8443, 443, 80]);
    expect(defaultPort("SQLite")).toBeNull();
    expect([bannerOf("Turso", "turso"), bannerOf("Turso", "remote"), bannerOf("Turso", "libsql"), bannerOf("Trino"), bannerOf("Presto")]).toEqual(["dev", "beta", null, "beta", "dev"]);
  });
});

describe("defaults of a new connection", () => {
  it.each(knownKinds)("%s", (kind) => {
    expect(defaultOptions(kind)).toEqual(DEFAULTS[kind]);
    const item = createConnectionConfig(kind);
    expect(item).toEqual({ cid: "", name: `New ${kind}`, config: { type: kind, options: DEFAULTS[kind] } });
  });

  it("a new item shares nothing with the next one", () => {
    const a = createConnectionConfig("PostgreSQL");
    (a.config.options.tls as { mode: string }).mode = "Disabled";
    expect((createConnectionConfig("PostgreSQL").config.options.tls as { mode: string }).mode).toBe("Preferred");
  });
});

describe("form values", () => {
  it.each([
    ["5432", 5432], ["5432abc", 5432], ["70000", null], ["-1", null], ["", null], ["abc", null], ["0", 0], ["65535", 65535],
  ])("port text %j writes %j", (text, port) => expect(parsePort(text)).toBe(port));

  it("an edit yields a new item and leaves the old one", () => {
    const item = createConnectionConfig("PostgreSQL");
    const next = withValue(item, ["tls", "config", "ca"], "PEM");
    expect(valueAt(next, ["tls", "config", "ca"])).toBe("PEM");
    expect(valueAt(item, ["tls", "config", "ca"])).toBeNull();
  });
});

describe("secrets", () => {
  it.each([
    ["  env: DB_PASS", "env"], ["file:/run/secret", "file"], ["exec: pass show db", "exec"], ["Env: X", null], ["hunter2", null], [null, null],
  ])("%j is a reference of kind %j", (text, kind) => expect(secretReference(text)).toBe(kind));

  it("finds command and file references anywhere in the options", () => {
    const item = createConnectionConfig("PostgreSQL");
    const next = withValue(withValue(item, ["password"], " exec: cat ~/.pw"), ["proxy"], {
      type: "ssh", options: { host: "h", port: null, user: "u", auth: { type: "password", options: { password: "file: /etc/shadow" } } },
    });
    expect(riskyReferences(next.config)).toEqual(["exec: cat ~/.pw", "file: /etc/shadow"]);
    expect(riskyReferences(withValue(item, ["password"], "env: PW").config)).toEqual([]);
  });

  it("leaves secret values out, keeps references and the record's shape", () => {
    let pg = createConnectionConfig("PostgreSQL");
    pg = withValue(pg, ["password"], "hunter2");
    pg = withValue(pg, ["tls", "config"], { cert: "CERT", key: "KEY", ca: "CA" });
    pg = withValue(pg, ["proxy"], { type: "ssh", options: { host: "h", port: 22, user: "u", auth: { type: "key", options: { key: "PRIVATE", password: "phrase" } } } });
    const stripped = withoutSecrets(pg.config).options;
    expect(stripped.password).toBe("");
    expect(stripped.tls).toEqual({ mode: "Preferred", config: { cert: "CERT", key: null, ca: "CA" } });
    expect(stripped.proxy).toEqual({ type: "ssh", options: { host: "h", port: 22, user: "u", auth: { type: "key", options: { key: "", password: null } } } });
    expect(pg.config.options.password).toBe("hunter2");

    const my = withValue(createConnectionConfig("MySQL"), ["password"], "pw");
    expect(withoutSecrets(my.config).options.password).toBeNull();
    const s3 = withValue(withValue(createConnectionConfig("S3"), ["secret_key"], "SECRET"), ["access_key"], "env: AK");
    expect(withoutSecrets(s3.config).options).toMatchObject({ secret_key: "", access_key: "env: AK" });
    const bq = withValue(createConnectionConfig("BigQuery"), ["auth", "options", "content"], "{}");
    expect(withoutSecrets(bq.config).options.auth).toEqual({ type: "jsonkey", options: { content: null } });
  });
});

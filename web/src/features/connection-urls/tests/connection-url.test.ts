import { describe, expect, it } from "vitest";
import { createConnectionConfig } from "../../connection-forms/defaults";
import type { ConnectionItem } from "../../kinds/rows/connection-options";
import { withValue } from "../../connection-forms/edit";
import type { Kind } from "../../connection-forms/kinds";
import type { UrlCommands } from "../commands";
import type { UrlOption } from "../../kinds/rows/url-rules";
import { fromUrlOption, parseConnectionURL, toConnectionURL, toUrlOption } from "../connection-url";

// The URL text layer as WHATWG URLs behave, answering the parts as decode_url
// does (user name, password, host and path still percent-encoded); the
// application's own is the back end's encode_url/decode_url, driven end to end
// by the browser tests.
const codec: UrlCommands = {
  async encode(o: UrlOption) {
    const u = new URL("protoctl://localhost/");
    u.protocol = `${o.scheme}:`;
    if (o.host !== null) u.host = o.host;
    u.username = o.username;
    if (o.password !== null) u.password = o.password;
    if (o.port !== null) u.port = String(o.port);
    u.pathname = o.path;
    for (const [k, v] of Object.entries(o.query)) u.searchParams.append(k, v);
    return u.href;
  },
  async decode(text: string) {
    const u = new URL(text);
    return {
      scheme: u.protocol.slice(0, -1),
      host: u.hostname === "" ? null : u.hostname,
      username: u.username,
      password: u.password === "" ? null : u.password,
      port: u.port === "" ? null : Number(u.port),
      path: u.pathname,
      query: Object.fromEntries(u.searchParams),
    };
  },
};

function item(kind: Kind, name: string, values: [readonly string[], unknown][]): ConnectionItem {
  let it = createConnectionConfig(kind);
  it.name = name;
  for (const [path, value] of values) it = withValue(it, path, value);
  return it;
}

// One filled connection per kind, holding only what a URL carries.
const ROUND_TRIPS: ConnectionItem[] = [
  item("SQLite", "local file", [[["path"], "/data/app.db"], [["readonly"], true]]),
  item("SQLCipher", "cipher", [[["path"], "/data/secret.db"], [["key"], "k3y"]]),
  item("DuckDB", "duck", [[["path"], "/data/d.duckdb"]]),
  item("PGlite", "pglite", [[["path"], "/data/pg"]]),
  item("chDB", "chdb", [[["path"], "/data/ch"], [["database"], "events"]]),
  item("Rqlite", "rq", [[["host"], "rq.local"], [["port"], 4001], [["user"], "bob"], [["password"], "pw"], [["https"], true]]),
  item("Korvanta", "kv", [[["host"], "db.example"], [["port"], 4567], [["path"], "/srv/app.sqlite"], [["password"], "s3cret"]]),
  item("Cloudflare D1", "d1", [[["database_id"], "0000-1111"], [["account_id"], "acc"], [["api_token"], "tok"], [["api_origin"], "https://proxy.example"]]),
  item("Turso", "remote turso", [[["database"], { type: "remote", options: { url: "libsql://x.turso.io", token: "t" } }]]),
  item("Turso", "local turso", [[["database"], { type: "turso", options: { path: "/data/t.db", encryption: { cipher: "aegis-256", key: "kk" } } }]]),
  item("Turso", "libsql", [[["database"], { type: "libsql", options: { path: "/data/l.db" } }]]),
  item("PostgreSQL", "pg", [[["host"], "db.example"], [["port"], 5433], [["user"], "app"], [["password"], "p@ss word"], [["database"], "shop"]]),
  item("CockroachDB", "crdb", [[["host"], "localhost"], [["port"], 26257], [["user"], "root"], [["database"], "defaultdb"]]),
  item("QuestDB", "quest", [[["host"], "q.local"], [["port"], 8812], [["user"], "admin"], [["password"], "quest"]]),
  item("MySQL", "my", [[["host"], "m.local"], [["port"], 3307], [["user"], "root"], [["password"], "pw"], [["database"], "app"]]),
  item("MariaDB", "maria", [[["host"], "localhost"], [["user"], "root"]]),
  item("Manticore Search", "manticore", [[["host"], "mt.local"], [["port"], 9306]]),
  item("MSSQL", "sql server", [[["host"], "ms.local"], [["port"], 1433], [["database"], "master"], [["auth"], { type: "sqlserver", options: { user: "sa", password: "Pw1!" } }]]),
  item("MSSQL", "integrated", [[["host"], "ms.local"], [["database"], "master"], [["auth"], { type: "integrated" }]]),
  item("ClickHouse", "ch", [[["protocol"], "https"], [["host"], "ch.local"], [["port"], 8443], [["user"], "default"], [["password"], "pw"], [["database"], "logs"]]),
  item("Databend", "bend", [[["host"], "bend.local"], [["user"], "root"], [["database"], "default"]]),
  item("Trino", "trino jwt", [[["host"], "t.local"], [["port"], 8080], [["user"], "u"], [["auth"], { type: "jwt", options: { token: "jwt" } }], [["catalog"], "hive"], [["schema"], "web"]]),
  item("Presto", "presto pw", [[["protocol"], "https"], [["host"], "p.local"], [["user"], "u"], [["auth"], { type: "password", options: { password: "pw" } }], [["catalog"], "system"], [["schema"], "runtime"]]),
  item("Databricks", "bricks", [[["host"], "dbc.cloud"], [["port"], 443], [["http_path"], "/sql/1.0/warehouses/abc"], [["auth"], { type: "token", options: { token: "dapi" } }], [["catalog"], "main"]]),
  item("BigQuery", "bq", [[["project_id"], "proj"], [["dataset"], "ds"]]),
  item("Workers Analytics Engine", "wae", [[["account_id"], "acc"], [["api_token"], "tok"]]),
  item("R2 SQL", "r2", [[["account_id"], "acc"], [["api_token"], "tok"], [["bucket_name"], "bucket"]]),
  item("Cloudflare Workers KV", "kv store", [[["account_id"], "acc"], [["api_token"], "tok"], [["default_namespace"], "ns"]]),
  item("Redis", "cache", [[["host"], "r.local"], [["port"], 6380], [["username"], "default"], [["password"], "pw"]]),
  item("S3", "bucket", [[["access_key"], "AK"], [["secret_key"], "SK"], [["endpoint"], "https://s3.example"], [["region"], "eu-west-1"], [["default_bucket"], "b"], [["list_all_buckets"], true]]),
];

describe("connection URL round trips", () => {
  it.each(ROUND_TRIPS.map((i) => [`${i.config.type} (${i.name})`, i] as const))("%s", async (_, original) => {
    const text = await toConnectionURL(original, { includeSecrets: true, commands: codec });
    expect(await parseConnectionURL(text, codec)).toEqual(original);
  });

  // Reserved characters of the user information and the path come back as typed, "%" and its look-alikes included.
  it.each<[string, ConnectionItem]>([
    ["PostgreSQL user and password", item("PostgreSQL", "reserved", [[["host"], "db.example"], [["user"], "u@s:e/r%"], [["password"], "p@ss:w/rd%"], [["database"], "my db"]])],
    ["a password holding %41 and %zz", item("MySQL", "escapes", [[["host"], "m.local"], [["user"], "root"], [["password"], "a%41b%zz%"], [["database"], "app"]])],
    ["non-ASCII user, password and database", item("PostgreSQL", "unicode", [[["host"], "db.example"], [["user"], "用户"], [["password"], "Pässwört😀#?&="], [["database"], "数据库"]])],
    ["a file path with blanks, # and ?", item("SQLite", "file", [[["path"], "/data/my #1 ?.db"]])],
    ["Redis user and password", item("Redis", "cache", [[["host"], "r.local"], [["username"], "a:b@c"], [["password"], "x/y%20z"]])],
  ])("%s", async (_, original) => {
    const text = await toConnectionURL(original, { includeSecrets: true, commands: codec });
    expect(await parseConnectionURL(text, codec)).toEqual(original);
  });

  it("covers every kind", () => {
    expect(new Set(ROUND_TRIPS.map((i) => i.config.type)).size).toBe(27);
  });
});

describe("building", () => {
  it("a read-only MySQL connection without host and database", () => {
    const my = item("MySQL", "A", [[["readonly"], true]]);
    expect(toUrlOption(my)).toEqual({ scheme: "mysql", host: "localhost", username: "", password: null, port: null, path: "", query: { name: "A", mode: "r" } });
  });

  it("without secrets unless asked: no password, token or key", async () => {
    const pg = ROUND_TRIPS.find((i) => i.config.type === "PostgreSQL")!;
    const plain = await toConnectionURL(pg, { commands: codec });
    expect(plain).toBe("postgresql://app@db.example:5433/shop?name=pg");
    const d1 = ROUND_TRIPS.find((i) => i.config.type === "Cloudflare D1")!;
    expect(new URL(await toConnectionURL(d1, { commands: codec })).searchParams.has("token")).toBe(false);
    const withRef = withValue(pg, ["password"], "env: PGPASS");
    expect(await parseConnectionURL(await toConnectionURL(withRef, { commands: codec }), codec)).toEqual(withRef);
  });
});

describe("parsing", () => {
  const parse = (text: string) => parseConnectionURL(text, codec);

  it.each([
    ["rediss://h:6379", { type: "Redis", options: expect.objectContaining({ host: "h", port: 6379, tls: { enabled: false, insecure: false, config: { cert: null, key: null, ca: null } } }) }],
    ["turso://x", { type: "Turso", options: expect.objectContaining({ database: { type: "remote", options: { url: "", token: "" } } }) }],
    ["trino://u:pw@h", { type: "Trino", options: expect.objectContaining({ auth: { type: "password", options: { password: "pw" } } }) }],
    ["trino://u@h", { type: "Trino", options: expect.objectContaining({ auth: { type: "none" } }) }],
    ["clickhouse://h?protocol=ftp", { type: "ClickHouse", options: expect.objectContaining({ protocol: "http" }) }],
    ["microsoftsqlserver://h/db", { type: "MSSQL", options: expect.objectContaining({ database: "db" }) }],
    ["mssql://sa:pw@h", { type: "MSSQL", options: expect.objectContaining({ auth: { type: "sqlserver", options: { user: "", password: "" } } }) }],
    ["mysql://root@h", { type: "MySQL", options: expect.objectContaining({ password: null, database: null }) }],
    ["postgres://u@h/db?mode=r", { type: "PostgreSQL", options: expect.objectContaining({ user: "u", password: "", database: "db", readonly: true }) }],
  ])("%s", async (text, config) => {
    expect((await parse(text)).config).toEqual(config);
  });

  it("names the new connection after its kind unless the URL names it", async () => {
    expect((await parse("postgresql://localhost/db")).name).toBe("New PostgreSQL");
    expect((await parse("postgresql://localhost/db?name=Shop%20DB")).name).toBe("Shop DB");
    expect((await parse("redis://localhost")).cid).toBe("");
  });

  it("refuses other schemes and passes the parser's error on", async () => {
    for (const url of ["oracle://h", "constructor://h", "toString://h"])
      await expect(parse(url)).rejects.toBe("Unsupported protocol");
    const failing: UrlCommands = { ...codec, decode: () => Promise.reject("relative URL without a base") };
    await expect(parseConnectionURL("nonsense", failing)).rejects.toBe("relative URL without a base");
    expect(() => fromUrlOption({ scheme: "ftp", host: null, username: "", password: null, port: null, path: "", query: {} })).toThrow();
  });
});

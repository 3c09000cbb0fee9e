import { describe, expect, it } from "vitest";
import { dumpSuffix, initialBackupConfig, withOption } from "../config";
import { formatBytes, readyLog, timePrefix } from "../log";
import { datetimeStamp, defaultPath, fileNamePart, followSuffix, outputPath, pathInDirectory } from "../output-path";
import { ALL_TABLES, nothingChosen, toggleAll, toggleTable } from "../table-selection";
import { addTags } from "../tags";
import { defaultPort } from "../../kinds/kinds";

const connection = (type: string, options: Record<string, unknown>, name = "prod") => ({ cid: "c1", name, config: { type, options } });
const at = new Date(2026, 6, 22, 9, 30, 5, 42);

describe("initial configuration", () => {
  it("PostgreSQL without host and port starts at localhost:5432", () => {
    const config = initialBackupConfig(connection("PostgreSQL", { host: null, port: null, user: "app", password: "pw", database: "shop", proxy: null }), "");
    expect(config).toEqual({
      type: "PostgreSQL",
      options: {
        pg_dump_path: "", host: "localhost", port: "5432", username: "app", password: "pw", database: "shop", format: "Plain", statement: "Copy",
        schemas: [], exclude_schemas: [], tables: [], exclude_tables: [], flags: [], custom: "", proxy: null,
      },
    });
  });
  it.each<[string, Record<string, unknown>, string, Record<string, unknown>]>([
    ["MySQL with a null database has no databases", { host: "db", port: 3307, user: "root", password: null, database: null }, "/usr/bin/mysqldump",
      { mysqldump_path: "/usr/bin/mysqldump", host: "db", port: "3307", username: "root", password: null, databases: [], tables: [], ignore_tables: [], flags: [], custom: "", proxy: null }],
    ["MySQL names its database", { host: null, port: null, user: "", password: "x", database: "shop" }, "",
      { mysqldump_path: "", host: "localhost", port: "3306", username: "", password: "x", databases: ["shop"], tables: [], ignore_tables: [], flags: [], custom: "", proxy: null }],
    ["Redis copies both TLS switches and nothing else", { host: null, port: 6380, username: null, password: "s", tls: { enabled: true, insecure: false, config: {} } }, "",
      { redis_cli_path: "", host: "localhost", port: "6380", username: null, password: "s", tls: { enabled: true, insecure: false }, proxy: null }],
    ["SQLite dumps the connection's file", { path: "/data/a.db" }, "sqlite3", { sqlite3_path: "sqlite3", database_path: "/data/a.db", tables: [] }],
    ["DuckDB dumps the connection's file", { path: "/data/a.duckdb" }, "", { duckdb_path: "", database_path: "/data/a.duckdb", tables: [] }],
  ])("%s", (_name, options, command, want) => {
    const type = _name.split(" ")[0]!;
    expect(initialBackupConfig(connection(type, options), command)).toEqual({ type, options: want });
  });
  it.each(["PostgreSQL", "MySQL", "Redis"] as const)("%s without a port reaches the kind table's default port", (type) => {
    const config = initialBackupConfig(connection(type, { host: "h", port: null }), "")!;
    expect(config.options.port).toBe(String(defaultPort(type)));
  });
  it.each(["MariaDB", "CockroachDB", "MSSQL"])("%s has no backup", (type) => {
    expect(initialBackupConfig(connection(type, {}), "")).toBeNull();
  });
});

describe("output path", () => {
  it("default path and pattern per tool and separator", () => {
    expect(defaultPath("sql", "/")).toBe("~/Downloads/{name}_{datetime}.sql");
    expect(defaultPath("rdb", "\\")).toBe("~\\Downloads\\{name}_{datetime}.rdb");
    expect(pathInDirectory("/srv/dumps", "sql", "/")).toBe("/srv/dumps/{name}_{datetime}.sql");
    expect(pathInDirectory("/srv/dumps/", "rdb", "/")).toBe("/srv/dumps/{name}_{datetime}.rdb");
  });
  it("the extension follows the dump's format", () => {
    const pg = initialBackupConfig(connection("PostgreSQL", {}), "")!;
    expect([dumpSuffix(pg), dumpSuffix(withOption(pg, "format", "Custom")), dumpSuffix(withOption(pg, "format", "Tar"))])
      .toEqual(["sql", "dump", "tar"]);
    expect(dumpSuffix(initialBackupConfig(connection("Redis", {}), "")!)).toBe("rdb");
    expect(dumpSuffix(initialBackupConfig(connection("SQLite", { path: "/a.db" }), "")!)).toBe("sql");
    expect(followSuffix("/srv/dumps/{name}_{datetime}.sql", "sql", "dump")).toBe("/srv/dumps/{name}_{datetime}.dump");
    expect(followSuffix("/srv/dumps/{name}_{datetime}.dump", "dump", "tar")).toBe("/srv/dumps/{name}_{datetime}.tar");
    expect(followSuffix("/srv/dumps/nightly.sql", "sql", "dump")).toBe("/srv/dumps/nightly.sql");
    expect(followSuffix("", "sql", "dump")).toBe("");
  });
  it("fills every placeholder and trims", () => {
    expect(datetimeStamp(at)).toBe("20260722_093005");
    expect(outputPath(" /tmp/{name}/{name}_{datetime}.sql \n", "", "prod", at)).toBe("/tmp/prod/prod_20260722_093005.sql");
    expect(outputPath("", "~/Downloads/{name}_{datetime}.sql", "prod", at)).toBe("~/Downloads/prod_20260722_093005.sql");
  });
  it.each([
    ["../../etc/cron.d/x", ".._.._etc_cron.d_x"],
    ["..", "__"],
    [".", "_"],
    ["a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"],
    ["tab\there\nnl", "tab_here_nl"],
    ["Prod DB (eu) $HOME", "Prod DB (eu) $HOME"],
    ["$&", "$&"],
  ])("a connection name %j is one file-name piece: %j", (name, piece) => {
    expect(fileNamePart(name)).toBe(piece);
    expect(outputPath("/tmp/{name}", "", name, at)).toBe(`/tmp/${piece}`.trim());
  });
});

describe("log", () => {
  it("time prefix", () => expect(timePrefix(at)).toBe("09:30:05.042 - "));
  it("the ready log holds the ready line in the window's language and two empty lines", () =>
    expect(readyLog("Bereit zur Sicherung...", at)).toEqual([
      { kind: "info", text: "09:30:05.042 - Bereit zur Sicherung..." }, { kind: "info", text: "" }, { kind: "info", text: "" },
    ]));
  it.each([[0, "0 B"], [999, "999 B"], [1000, "1.0 KB"], [1500, "1.5 KB"], [9999, "9.9 KB"], [15000, "15 KB"], [999_999, "999 KB"],
    [1_048_576, "1.0 MB"], [25_000_000_000, "25 GB"], [3e15, "3000 TB"]])("%d bytes read %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("tag lists", () => {
  it.each<[string[], string, string[]]>([
    [[], "a  b a", ["a", "b"]],
    [["a"], "   ", ["a"]],
    [["a"], "b a c", ["a", "b", "c"]],
    [[], "A a", ["A", "a"]],
  ])("%j + %j", (list, input, want) => expect(addTags(list, input)).toEqual(want));
});

describe("table selection", () => {
  const every = ["a", "b", "c"];
  it("deselecting one under Select All keeps the others; selecting it again is Select All", () => {
    const one = toggleTable(ALL_TABLES, "b", every);
    expect(one).toEqual({ all: false, tables: ["a", "c"] });
    expect(toggleTable(one, "b", every)).toEqual(ALL_TABLES);
  });
  it("picks in click order, Select All flips and clears", () => {
    let s = toggleAll(ALL_TABLES);
    expect(s).toEqual({ all: false, tables: [] });
    expect(nothingChosen(s)).toBe(true);
    s = toggleTable(s, "c", every);
    s = toggleTable(s, "a", every);
    expect(s.tables).toEqual(["c", "a"]);
    expect(nothingChosen(s)).toBe(false);
    expect(toggleTable(s, "c", every).tables).toEqual(["a"]);
    expect(toggleAll(s)).toEqual(ALL_TABLES);
  });
});

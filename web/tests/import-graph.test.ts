// The feature folders import each other in layers: no folder reaches itself
// again through the folders it imports. Every import counts, type-only ones
// too, since a reader has to follow them all the same. Tests are left out:
// they sit above the pages and may read any feature.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { basename, dirname, join, relative, resolve, sep } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const features = resolve(import.meta.dirname, "../src/features");

const isTest = (file: string) => file.split(sep).includes("tests") || /\.test\.tsx?$/.test(file);

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.tsx?$/.test(name) && !isTest(path) ? [path] : [];
  });
}

function resolveImport(from: string, specifier: string): string | null {
  if (!specifier.startsWith(".")) return null;
  const base = resolve(dirname(from), specifier);
  const candidates = [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")];
  return candidates.find((path) => existsSync(path) && statSync(path).isFile()) ?? null;
}

/** A file's feature folder; none for the files at the top of src/features. */
function folderOf(file: string): string | null {
  const parts = relative(features, file).split(sep);
  return parts.length > 1 ? parts[0]! : null;
}

/** The files a source file imports inside src/, type-only imports, re-exports and import() calls included. */
function importsOf(file: string): string[] {
  // preProcessFile reads the import and export declarations and import() calls, skipping comments.
  const { importedFiles } = ts.preProcessFile(readFileSync(file, "utf8"), true, true);
  return importedFiles.map(({ fileName }) => resolveImport(file, fileName)).filter((target) => target !== null);
}

/** folder -> folder it imports -> the first import that makes it so ("a/x.ts imports b/y.ts"). */
type FolderGraph = Map<string, Map<string, string>>;

function folderGraph(): FolderGraph {
  const graph: FolderGraph = new Map();
  for (const file of sourceFiles(features)) {
    const from = folderOf(file);
    if (from === null) continue;
    for (const target of importsOf(file)) {
      const to = folderOf(target);
      if (to === null || to === from) continue;
      const edges = graph.get(from) ?? new Map<string, string>();
      if (!edges.has(to)) edges.set(to, `${relative(features, file)} imports ${relative(features, target)}`);
      graph.set(from, edges);
    }
  }
  return graph;
}

/** One circle per strongly connected set of folders, written "a → b → a" with the import behind each step. */
function circlesOf(graph: FolderGraph): string[] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const sets: string[][] = [];
  const visit = (node: string) => {
    index.set(node, index.size);
    low.set(node, index.get(node)!);
    stack.push(node);
    for (const next of graph.get(node)?.keys() ?? []) {
      if (!index.has(next)) { visit(next); low.set(node, Math.min(low.get(node)!, low.get(next)!)); }
      else if (stack.includes(next)) low.set(node, Math.min(low.get(node)!, index.get(next)!));
    }
    if (low.get(node) !== index.get(node)) return;
    const set: string[] = [];
    let member: string;
    do { member = stack.pop()!; set.push(member); } while (member !== node);
    if (set.length > 1) sets.push(set);
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) visit(node);

  return sets.map((set) => {
    // The shortest way back from the set's first folder to itself, inside the set.
    const start = [...set].sort()[0]!;
    const cameFrom = new Map<string, string>();
    const queue = [start];
    while (queue.length > 0 && !cameFrom.has(start)) {
      const node = queue.shift()!;
      for (const next of graph.get(node)?.keys() ?? []) {
        if (!set.includes(next) || cameFrom.has(next)) continue;
        cameFrom.set(next, node);
        queue.push(next);
      }
    }
    const path = [start];
    for (let node = cameFrom.get(start)!; node !== start; node = cameFrom.get(node)!) path.unshift(node);
    path.unshift(start);
    const steps = path.slice(1).map((node, i) => `  ${graph.get(path[i]!)!.get(node)!}`);
    return [`${path.join(" → ")} (${set.length} folders in this circle: ${[...set].sort().join(", ")})`, ...steps].join("\n");
  });
}

describe("the import graph of the feature folders", () => {
  it("names the circle it finds", () => {
    const graph: FolderGraph = new Map([
      ["a", new Map([["b", "a/x.ts imports b/y.ts"]])],
      ["b", new Map([["c", "b/y.ts imports c/z.ts"]])],
      ["c", new Map([["a", "c/z.ts imports a/x.ts"]])],
      ["d", new Map([["a", "d/w.ts imports a/x.ts"]])],
    ]);
    expect(circlesOf(graph)).toEqual([
      "a → b → c → a (3 folders in this circle: a, b, c)\n  a/x.ts imports b/y.ts\n  b/y.ts imports c/z.ts\n  c/z.ts imports a/x.ts",
    ]);
  });

  it("reads the imports the pages have, type-only ones too", () => {
    const graph = folderGraph();
    // The frame hosts the query tab; it reads a type of the catalog's, and nothing else of it.
    expect(graph.get("workspace")?.has("query-tab")).toBe(true);
    expect(graph.get("workspace")?.has("catalog")).toBe(true);
    expect([...graph.values()].reduce((n, edges) => n + edges.size, 0)).toBeGreaterThan(100);
  });

  it("has no circle between feature folders", () => {
    expect(circlesOf(folderGraph()).join("\n\n")).toBe("");
  });

  it("keeps the kind modules and their rows below every reader of the modules", () => {
    // The per-kind records are built when their readers load, which is safe only
    // while no module reaches a reader: modules and rows import the kind lists and rows.
    const kinds = join(features, "kinds");
    const below = (path: string) => path.startsWith(join(kinds, "rows") + sep)
      || ["kinds.ts", "kind-table.ts", "families.ts", "kind-module.ts"].some((name) => path === join(kinds, name))
      || !path.startsWith(features + sep);
    const rows = sourceFiles(kinds).filter((file) => below(file) || basename(file) === "index.tsx");
    const reaching = rows.flatMap((file) => importsOf(file).filter((target) => !below(target))
      .map((target) => `${relative(features, file)} imports ${relative(features, target)}`));
    expect(rows.length).toBeGreaterThan(40);
    expect(reaching).toEqual([]);
  });
});

import { expect, test } from "vitest";
import { builtinAgent } from "../builtin-agent";
import { agentInstructions, chosenAgent, engineDescription } from "../instructions";

test.each([
  ["Korvanta", "SQLite"], ["MSSQL", "Microsoft SQL Server(MSSQL)"], ["Presto", "PrestoDB"], ["PostgreSQL", "PostgreSQL"],
  ["Turso", "Turso/libSQL(SQLite compatible)"],
] as const)("%s is described as %s", (type, want) => {
  expect(engineDescription(type)).toBe(want);
});

test("every {{database}} is replaced and the result trimmed", () => {
  expect(agentInstructions({ id: 3, name: "a", instructions: "  {{database}} and {{database}}\n" }, "MySQL")).toBe("MySQL and MySQL");
});

test("an unknown agent id falls back to the built-in agent, whose text names the engine", () => {
  const agent = chosenAgent([{ id: 3, name: "a", instructions: "x" }], 9);
  expect(agent).toBe(builtinAgent);
  const text = agentInstructions(agent, "PostgreSQL");
  expect(text).not.toContain("{{database}}");
  expect(text).toContain("specialising in PostgreSQL");
  expect(text.startsWith("<identity>")).toBe(true);
});

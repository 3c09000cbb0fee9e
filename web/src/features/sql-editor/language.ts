// The one "sql" language of the page. Its tokenizer follows the open
// connection's kind; the stock definitions lose their own word lists and take
// the kind's keywords and functions instead, so colouring and completion agree.
import type { languages } from "monaco-editor/editor/editor.api";
import type { DatabaseType } from "../kinds/kinds";
import { monaco } from "./monaco";
import { tokenizerOf, type TokenizerName } from "./tokenizers";

/** What the editor needs of the open connection's dialect. */
export interface EditorLanguage { databaseType: DatabaseType; keywords: readonly string[]; functions: readonly string[] }

export const SQL_LANGUAGE = "sql";

const pairs = [{ open: "{", close: "}" }, { open: "[", close: "]" }, { open: "(", close: ")" }, { open: '"', close: '"' }, { open: "'", close: "'" }];

monaco.languages.register({ id: SQL_LANGUAGE });
monaco.languages.setLanguageConfiguration(SQL_LANGUAGE, {
  comments: { lineComment: "--", blockComment: ["/*", "*/"] },
  brackets: [["{", "}"], ["[", "]"], ["(", ")"]],
  autoClosingPairs: pairs,
  surroundingPairs: pairs,
});
// The Databricks definition hands $$ … $$ bodies to Python, which loads on first use.
monaco.languages.register({ id: "python" });
monaco.languages.onLanguage("python", () => {
  void import("monaco-editor/languages/definitions/python/python").then((m) => {
    monaco.languages.setLanguageConfiguration("python", m.conf);
    monaco.languages.setMonarchTokensProvider("python", m.language);
  });
});

type Definition = languages.IMonarchLanguage;
const loaders: Record<TokenizerName, () => Promise<Definition>> = {
  pgsql: () => import("monaco-editor/languages/definitions/pgsql/pgsql").then((m) => m.language),
  mysql: () => import("monaco-editor/languages/definitions/mysql/mysql").then((m) => m.language),
  sql: () => import("monaco-editor/languages/definitions/sql/sql").then((m) => m.language),
  databricks: () => import("./databricks-tokenizer").then((m) => m.databricksLanguage),
};
const definitions = new Map<TokenizerName, Promise<Definition>>();

function definition(name: TokenizerName): Promise<Definition> {
  let loaded = definitions.get(name);
  if (loaded === undefined) {
    loaded = loaders[name]();
    loaded.catch(() => definitions.delete(name));
    definitions.set(name, loaded);
  }
  return loaded;
}

/**
 * The definition as installed: case-insensitive, every token ending in ".sql",
 * no word lists but the kind's. Tokens are single words, so a multi-word entry
 * ("GROUP BY") can never match and is left out of the tokenizer's lists.
 */
export function tokenizerDefinition(base: Definition, language: EditorLanguage, name: TokenizerName): Definition {
  const single = (list: readonly string[]) => list.filter((w) => !/\s/.test(w));
  return {
    ...base,
    ...(name === "mysql" ? { tokenizer: { ...base.tokenizer, string: mysqlString } } : {}),
    ignoreCase: true,
    tokenPostfix: ".sql",
    keywords: single(language.keywords),
    operators: [],
    builtinFunctions: single(language.functions),
    builtinVariables: [],
  };
}

// The stock MySQL string state lets a run of plain characters swallow the
// backslash, so 'it\'s' would end at the escaped quote; a backslash escapes
// whatever follows it in MySQL, so it is taken together with that character.
const mysqlString: languages.IMonarchLanguageRule[] = [
  [/\\./, "string"],
  [/[^'\\]+/, "string"],
  [/''/, "string"],
  [/'/, { token: "string", next: "@pop" }],
];

const applied = new Set<() => void>();
let latest = 0;

/** Installs the kind's tokenizer with its words; a later call wins over one still loading. */
export async function setEditorLanguage(language: EditorLanguage): Promise<void> {
  const call = ++latest;
  const name = tokenizerOf[language.databaseType];
  const base = await definition(name);
  if (call !== latest) return;
  monaco.languages.setMonarchTokensProvider(SQL_LANGUAGE, tokenizerDefinition(base, language, name));
  for (const listener of applied) listener();
}

/** Called after each new tokenizer is installed (the read-only views colour again). */
export function onEditorLanguageApplied(listener: () => void): () => void {
  applied.add(listener);
  return () => applied.delete(listener);
}

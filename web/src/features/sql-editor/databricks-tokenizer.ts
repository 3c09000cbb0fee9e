// Databricks SQL: backtick identifiers, r'' raw strings, nested block comments,
// and $$ … $$ bodies of Python functions handed to the Python tokenizer. A word
// from the function list colours as a function only before a parenthesis,
// since Databricks' function names double as column names.
import type { languages } from "monaco-editor/editor/editor.api";

const word = /[\w@#$]+/;
const wordCases = {
  cases: { "@literals": "keyword", "@keywords": "keyword", "@default": "identifier" },
};

export const databricksLanguage: languages.IMonarchLanguage = {
  defaultToken: "",
  tokenPostfix: ".sql",
  ignoreCase: true,
  brackets: [
    { open: "[", close: "]", token: "delimiter.square" },
    { open: "(", close: ")", token: "delimiter.parenthesis" },
  ],
  literals: ["TRUE", "FALSE", "NULL"],
  keywords: [],
  builtinFunctions: [],
  tokenizer: {
    root: [
      [/\$\$/, { token: "keyword", bracket: "@open", next: "@embeddedPython", nextEmbedded: "python" }],
      { include: "@comments" },
      { include: "@whitespace" },
      { include: "@numbers" },
      { include: "@strings" },
      { include: "@backtickIdentifiers" },
      [/[;,.]/, "delimiter"],
      [/[()]/, "@brackets"],
      [new RegExp(`(${word.source})(\\s*)(\\()`), [
        { cases: { "@builtinFunctions": "predefined", "@literals": "keyword", "@keywords": "keyword", "@default": "identifier" } },
        "white",
        "@brackets",
      ]],
      [word, wordCases],
      [/[<>=!%&+\-*/|~^]/, "operator"],
    ],
    embeddedPython: [
      [/\$\$/, { token: "keyword", bracket: "@close", next: "@popall", nextEmbedded: "@pop" }],
    ],
    whitespace: [[/\s+/, "white"]],
    comments: [
      [/--+.*/, "comment"],
      [/\/\*/, { token: "comment.quote", next: "@comment" }],
    ],
    comment: [
      [/\/\*/, { token: "comment.quote", next: "@push" }],
      [/\*\//, { token: "comment.quote", next: "@pop" }],
      [/[^*/]+/, "comment"],
      [/./, "comment"],
    ],
    numbers: [
      [/0[xX][0-9a-fA-F]*/, "number"],
      [/[$][+-]*\d*(\.\d*)?/, "number"],
      [/((\d+(\.\d*)?)|(\.\d+))([eE][\-+]?\d+)?/, "number"],
    ],
    strings: [
      [/[rR]?'/, { token: "string", next: "@stringSingle" }],
      [/[rR]?"/, { token: "string", next: "@stringDouble" }],
    ],
    stringSingle: [
      [/\\./, "string"],
      [/''/, "string"],
      [/'/, { token: "string", next: "@pop" }],
      [/[^'\\]+/, "string"],
    ],
    stringDouble: [
      [/\\./, "string"],
      [/""/, "string"],
      [/"/, { token: "string", next: "@pop" }],
      [/[^"\\]+/, "string"],
    ],
    backtickIdentifiers: [[/`/, { token: "identifier.quote", next: "@backtickIdentifier" }]],
    backtickIdentifier: [
      [/``/, "identifier"],
      [/`/, { token: "identifier.quote", next: "@pop" }],
      [/[^`]+/, "identifier"],
    ],
  },
};

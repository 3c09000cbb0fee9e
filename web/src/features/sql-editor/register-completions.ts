// The completion provider of the "sql" language. Items are offered whole over
// the word at the cursor; the code editor filters and ranks them as the user
// types. It is handed only the items that can match the part of the word
// already typed, and of those only the ones that can reach the top of its
// list (offered-items.ts): its own scoring of thousands of names on every key
// is what made typing lag. When some were left out the answer says so, and
// the editor asks again on the next key of the word.
import type { IDisposable, languages } from "monaco-editor/editor/editor.api";
import type { CompletionItem, CompletionKind } from "./completion";
import { SQL_LANGUAGE } from "./language";
import { monaco } from "./monaco";
import { indexItems, offeredItems } from "./offered-items";

const itemKind = (kind: CompletionKind): languages.CompletionItemKind => {
  const k = monaco.languages.CompletionItemKind;
  switch (kind) {
    case "Struct": return k.Struct;
    case "Field": return k.Field;
    case "Keyword": return k.Keyword;
    case "Function": return k.Function;
    case "Value": return k.Value;
    case "Index": return k.Event;
  }
};

/** Registers the items for "sql"; disposing the handle removes them. */
export function registerCompletions(items: readonly CompletionItem[]): IDisposable {
  const kinds = items.map((item) => itemKind(item.kind));
  const index = indexItems(items.map((item) => item.label));
  return monaco.languages.registerCompletionItemProvider(SQL_LANGUAGE, {
    provideCompletionItems(model, position) {
      const word = model.getWordAtPosition(position);
      const range = {
        startLineNumber: position.lineNumber, endLineNumber: position.lineNumber,
        startColumn: word?.startColumn ?? position.column, endColumn: word?.endColumn ?? position.column,
      };
      const offered = offeredItems(index, model.getWordUntilPosition(position).word);
      const suggestions = offered.items.map((i): languages.CompletionItem => {
        const item = items[i]!;
        return { label: item.label, detail: item.detail, kind: kinds[i]!, insertText: item.label, range };
      });
      return { suggestions, incomplete: !offered.complete };
    },
  });
}

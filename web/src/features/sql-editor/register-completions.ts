// The completion provider of the "sql" language. Items are offered whole over
// the word at the cursor; the code editor filters and ranks them as the user
// types, so the provider is asked once per word, not once per keystroke.
import type { IDisposable, languages } from "monaco-editor/editor/editor.api";
import type { CompletionItem, CompletionKind } from "./completion";
import { SQL_LANGUAGE } from "./language";
import { monaco } from "./monaco";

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
  return monaco.languages.registerCompletionItemProvider(SQL_LANGUAGE, {
    provideCompletionItems(model, position) {
      const word = model.getWordAtPosition(position);
      const range = {
        startLineNumber: position.lineNumber, endLineNumber: position.lineNumber,
        startColumn: word?.startColumn ?? position.column, endColumn: word?.endColumn ?? position.column,
      };
      const suggestions = new Array<languages.CompletionItem>(items.length);
      for (let i = 0; i < items.length; i++) {
        const item = items[i]!;
        suggestions[i] = { label: item.label, detail: item.detail, kind: kinds[i]!, insertText: item.label, range };
      }
      return { suggestions };
    },
  });
}

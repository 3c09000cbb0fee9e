// The completion provider of the "sql" language. Items are offered whole over
// the word at the cursor; the code editor filters and ranks them as the user
// types, so the provider is asked once per word, not once per keystroke.
// With tens of thousands of names, the editor's own scoring of every item is
// what makes the popup slow, so the provider hands over only the items that
// can match the part of the word already typed: the editor's filter keeps an
// item only when that text is a subsequence of its label, ignoring case, and
// typing on only narrows further (moving left of the start asks again).
import type { IDisposable, languages } from "monaco-editor/editor/editor.api";
import type { CompletionItem, CompletionKind } from "./completion";
import { holdsInOrder } from "./holds-in-order";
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
  const lowered = items.map((item) => item.label.toLowerCase());
  return monaco.languages.registerCompletionItemProvider(SQL_LANGUAGE, {
    provideCompletionItems(model, position) {
      const word = model.getWordAtPosition(position);
      const range = {
        startLineNumber: position.lineNumber, endLineNumber: position.lineNumber,
        startColumn: word?.startColumn ?? position.column, endColumn: word?.endColumn ?? position.column,
      };
      const typed = model.getWordUntilPosition(position).word.toLowerCase();
      const suggestions: languages.CompletionItem[] = [];
      for (let i = 0; i < items.length; i++) {
        if (typed && !holdsInOrder(lowered[i]!, typed)) continue;
        const item = items[i]!;
        suggestions.push({ label: item.label, detail: item.detail, kind: kinds[i]!, insertText: item.label, range });
      }
      return { suggestions };
    },
  });
}

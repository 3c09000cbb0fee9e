// The code editor, cut down to what the SQL editor and the read-only views use:
// the core API, the editing contributions a user expects of a code editor, the
// suggest widget and find. The full package would also pull in the TypeScript,
// CSS, HTML and JSON services with their workers, several megabytes the pages
// never run. Only the base editor worker is served, as a file of our own origin
// (the page's content security policy admits no other worker source).
import EditorWorker from "monaco-editor/editor/editor.worker?worker";
import "monaco-editor/editor/contrib/bracketMatching/browser/bracketMatching";
import "monaco-editor/editor/contrib/clipboard/browser/clipboard";
import "monaco-editor/editor/contrib/comment/browser/comment";
import "monaco-editor/editor/contrib/cursorUndo/browser/cursorUndo";
import "monaco-editor/editor/contrib/indentation/browser/indentation";
import "monaco-editor/editor/contrib/linesOperations/browser/linesOperations";
import "monaco-editor/editor/contrib/multicursor/browser/multicursor";
import "monaco-editor/editor/contrib/smartSelect/browser/smartSelect";
import "monaco-editor/editor/contrib/snippet/browser/snippetController2";
import "monaco-editor/editor/contrib/wordHighlighter/browser/wordHighlighter";
import "monaco-editor/editor/contrib/wordOperations/browser/wordOperations";
import "monaco-editor/editor/contrib/find/browser/findController";
import "monaco-editor/editor/contrib/suggest/browser/suggestController";
import "monaco-editor/editor/contrib/tokenization/browser/tokenization";
import "monaco-editor/editor/browser/coreCommands";
import "monaco-editor/editor/common/standaloneStrings";
import "monaco-editor/features/codicon/register";
import * as monaco from "monaco-editor/editor/editor.api";

interface EditorEnvironment { getWorker(workerId: string, label: string): Worker }

// One worker for the page, whatever editor asks (every language here is tokenized on the page).
(self as unknown as { MonacoEnvironment: EditorEnvironment }).MonacoEnvironment = {
  getWorker: () => new EditorWorker(),
};

// Ctrl+[ and Ctrl+] belong to the window (previous and next tab), wherever the focus is: the line operations'
// indent and outdent on those keys would take them from an editor that has the focus (Tab and Shift+Tab still
// indent and outdent).
monaco.editor.addKeybindingRules([
  { keybinding: monaco.KeyMod.CtrlCmd | monaco.KeyCode.BracketRight, command: "-editor.action.indentLines" },
  { keybinding: monaco.KeyMod.CtrlCmd | monaco.KeyCode.BracketLeft, command: "-editor.action.outdentLines" },
]);

export { monaco };

// The SQL editor: one code-editor instance with the page's "sql" language, the
// current statement highlighted, run/format/minify keys, a native context menu
// and file drop. The host (the query tab) decides what running means; the
// editor only says which kind of run was asked for and hands out the texts.
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { editor as editorApi, IDisposable } from "monaco-editor/editor/editor.api";
import type { DatabaseType } from "../kinds/kinds";
import { SqlTextCommands } from "../sql-text/commands";
import { errorText } from "../../shared/ipc";
import { t, useTranslation } from "../../shared/i18n/translation";
import { copyText } from "../../shared/ui/clipboard";
import { showContextMenu } from "../../shared/ui/context-menu";
import { showMessageBox } from "../../shared/ui/message-box";
import type { EditorFontOptions } from "../../shared/settings/local-storage";
import { useEditorFontOptions } from "../../shared/settings/editor-font";
import { clipboard } from "../../shell";
import type { CompletionItem } from "./completion";
import { followCaretBlink } from "./caret-blink";
import { SQL_LANGUAGE, setEditorLanguage, type EditorLanguage } from "./language";
import { monaco } from "./monaco";
import { registerCompletions } from "./register-completions";
import { freshStatements, RunSqlType, statementAt, statementTexts, toEditorPosition, type StatementPosition } from "./statements";
import { useStatementPositions } from "./use-statement-positions";
import "./themes";
import "./sql-editor.css";

/** What the host can ask of a mounted editor. */
export interface SqlEditorHandle {
  /**
   * CurrentStatement: the statement at the cursor or null; SelectionValue: the selection or null; AllStatement: every
   * statement. A promise when the text changed since its statement bounds were read: the bounds are read first.
   */
  getSQL(type: RunSqlType): string | string[] | null | Promise<string | string[] | null>;
  formatSQL(): Promise<void>;
  minifySQL(): Promise<void>;
}

export interface SqlEditorProps {
  /** Names the saved view state (scroll, cursor, folds) in session storage. */
  editorID: string;
  value: string;
  onChange?: (value: string) => void;
  /** The connection's kind: its tokenizer, its statement bounds and its minifier. */
  databaseType: DatabaseType;
  /** The kind's keywords and functions for colouring; without it only the tokenizer's structure colours. */
  language?: EditorLanguage | null;
  /** Completion items of the connection (see useSqlCompletions); read once per connection, never per keystroke. */
  completions?: readonly CompletionItem[] | null;
  fontOptions?: EditorFontOptions;
  readOnly?: boolean;
  onInit?: (handle: SqlEditorHandle) => void;
  /** A run was asked for (keys or menu); the host reads the text through getSQL. */
  onRunSql?: (type: RunSqlType) => void;
  onFormatSql?: () => void;
  onMinifySql?: () => void;
  /** True while a non-empty selection exists. */
  onChangeSelection?: (selected: boolean) => void;
  className?: string;
}

const stateKey = (id: string) => `EditorState-${id}`;
const QUICK_SUGGESTIONS_DELAY_MS = 100;

function restoreViewState(editor: editorApi.IStandaloneCodeEditor, id: string): void {
  try {
    const saved = sessionStorage.getItem(stateKey(id));
    if (saved) editor.restoreViewState(JSON.parse(saved) as editorApi.ICodeEditorViewState);
  } catch { /* an unreadable entry is ignored */ }
}

function saveViewState(editor: editorApi.IStandaloneCodeEditor, id: string): void {
  try {
    const state = editor.saveViewState();
    if (state) sessionStorage.setItem(stateKey(id), JSON.stringify(state));
  } catch { /* session storage full or refused: the view starts fresh next time */ }
}

export function SqlEditor(props: SqlEditorProps): ReactNode {
  const host = useRef<HTMLDivElement>(null);
  const [editor, setEditor] = useState<editorApi.IStandaloneCodeEditor | null>(null);
  const [dragging, setDragging] = useState(false);
  const followed = useEditorFontOptions();
  const font = props.fontOptions ?? followed;
  const latest = useRef({ ...props, font });
  latest.current = { ...props, font };
  const [version, setVersion] = useState(0);
  const statements = useStatementPositions(props.databaseType, version, () => editor?.getValue() ?? null);
  const statementsRef = useRef<StatementPosition[]>([]);
  const statementsText = useRef<string | null>(null);
  // What the command palette's actions call, set by the editor's setup below.
  const runActions = useRef<{ runCurrent(): void; runAll(): void; formatSQL(): Promise<void>; minifySQL(): Promise<void> } | null>(null);
  const { language: textLanguage } = useTranslation();

  // Creation and disposal.
  useEffect(() => {
    const node = host.current!;
    const created = monaco.editor.create(node, {
      language: SQL_LANGUAGE,
      value: "",
      automaticLayout: true,
      minimap: { enabled: false },
      scrollbar: { verticalScrollbarSize: 10, horizontalScrollbarSize: 10, useShadows: false },
      links: false,
      renderLineHighlight: "none",
      contextmenu: false,
      tabSize: 2,
      readOnly: Boolean(latest.current.readOnly),
      fixedOverflowWidgets: true,
      // The completion list opens by itself once typing pauses this long: every key starts the wait
      // again, so a word typed at speed is not scored and drawn in the list letter by letter (that
      // drawing, not the typing, made the characters show late).
      quickSuggestionsDelay: QUICK_SUGGESTIONS_DELAY_MS,
      ...latest.current.font,
    });
    created.getModel()?.setEOL(monaco.editor.EndOfLineSequence.LF);
    const caret = followCaretBlink(created);
    created.focus();
    setEditor(created);
    return () => {
      caret();
      saveViewState(created, latest.current.editorID);
      created.getModel()?.dispose();
      created.dispose();
    };
  }, []);

  // The value property, copied in only when it differs from the editor's text.
  // A value the editor itself reported is never copied back: by the time the
  // host re-renders with it the user may have typed on, and copying the older
  // text in would throw those keys and the cursor away.
  const copying = useRef(false);
  const reported = useRef<string[]>([]);
  useEffect(() => {
    if (!editor) return;
    const echoed = reported.current.lastIndexOf(props.value);
    if (echoed >= 0) {
      reported.current.splice(0, echoed + 1);
      return;
    }
    reported.current = [];
    if (editor.getValue() !== props.value) {
      copying.current = true;
      try { editor.setValue(props.value); } finally { copying.current = false; }
    }
  }, [editor, props.value]);

  useEffect(() => {
    if (!editor) return;
    let first = true;
    setVersion((v) => v + 1);
    const sub = editor.onDidChangeModelContent(() => {
      setVersion((v) => v + 1);
      if (first) {
        first = false;
        // The saved view belongs to the text the host hands back in; when the user's own typing
        // comes first, moving the cursor to a saved place would scatter the keys.
        if (copying.current) restoreViewState(editor, latest.current.editorID);
        setTimeout(() => editor.focus(), 100);
      }
      const onChange = latest.current.onChange;
      if (!copying.current && onChange) {
        const value = editor.getValue();
        reported.current.push(value);
        onChange(value);
      }
    });
    return () => sub.dispose();
  }, [editor]);

  // Statement highlight: the range holding the cursor, none while text is selected.
  useEffect(() => {
    if (!editor) return;
    const model = editor.getModel()!;
    const lineAt = (line: number) => (line >= 1 && line <= model.getLineCount() ? model.getLineContent(line) : "");
    statementsRef.current = statements.positions.map((p) => toEditorPosition(p, lineAt));
    statementsText.current = statements.text;
    const decorations = editor.createDecorationsCollection();
    let selected: boolean | null = null;
    const update = () => {
      const selection = editor.getSelection();
      const hasSelection = selection !== null && !selection.isEmpty();
      if (hasSelection !== selected) {
        selected = hasSelection;
        latest.current.onChangeSelection?.(hasSelection);
      }
      const position = editor.getPosition();
      const current = hasSelection || !position ? null : statementAt(statementsRef.current, position.lineNumber, position.column);
      decorations.set(current === null ? [] : [{
        range: new monaco.Range(current.startLine, current.startColumn, current.endLine, Math.min(current.endColumn, model.getLineMaxColumn(current.endLine))),
        options: { className: "sql-current-statement", isWholeLine: false },
      }]);
    };
    update();
    const subs = [editor.onDidChangeCursorSelection(update)];
    return () => { subs.forEach((s) => s.dispose()); decorations.clear(); };
  }, [editor, statements]);

  // The host's handle and the commands behind keys and menu.
  useEffect(() => {
    if (!editor) return;
    const model = editor.getModel()!;
    const selectionText = (): string | null => {
      const selection = editor.getSelection();
      return selection && !selection.isEmpty() ? model.getValueInRange(selection) : null;
    };
    const currentRange = (): StatementPosition | null => {
      const position = editor.getPosition();
      return position ? statementAt(statementsRef.current, position.lineNumber, position.column) : null;
    };
    const rangeOf = (p: StatementPosition) =>
      new monaco.Range(p.startLine, p.startColumn, p.endLine, Math.min(p.endColumn, model.getLineMaxColumn(p.endLine)));
    const getSQL = (type: RunSqlType): string | string[] | null | Promise<string | string[] | null> => {
      if (type !== RunSqlType.SelectionValue) {
        const text = model.getValue();
        if (text !== statementsText.current) {
          const position = editor.getPosition();
          return freshStatements(latest.current.databaseType, text, type, position ? { line: position.lineNumber, column: position.column } : null);
        }
      }
      switch (type) {
        case RunSqlType.CurrentStatement: {
          const current = currentRange();
          return current ? model.getValueInRange(rangeOf(current)) : null;
        }
        case RunSqlType.SelectionValue: return selectionText();
        case RunSqlType.AllStatement: return statementsRef.current.map((p) => model.getValueInRange(rangeOf(p)));
      }
    };
    // Formatting replaces the selection, else the statement at the cursor, as one undoable edit.
    const rewrite = async (transform: (sql: string) => Promise<string>) => {
      if (editor.getOption(monaco.editor.EditorOption.readOnly)) return;
      const selection = editor.getSelection();
      const current = currentRange();
      const range = selection && !selection.isEmpty() ? selection : current ? rangeOf(current) : null;
      if (range === null) return;
      const sql = model.getValueInRange(range);
      if (sql.trim() === "") return;
      let replaced: string;
      try {
        replaced = await transform(sql);
      } catch (error) {
        showMessageBox(t("error"), errorText(error), "error");
        return;
      }
      const position = editor.getPosition();
      editor.pushUndoStop();
      editor.executeEdits("sql-editor", [{ range, text: replaced }]);
      editor.pushUndoStop();
      if (position) editor.setPosition(position);
    };
    const formatSQL = async () => { await rewrite(SqlTextCommands.format); latest.current.onFormatSql?.(); };
    const minifySQL = async () => {
      await rewrite((sql) => SqlTextCommands.minify(latest.current.databaseType, sql));
      latest.current.onMinifySql?.();
    };
    const run = (type: RunSqlType) => latest.current.onRunSql?.(type);
    const runCurrent = () => run(selectionText() !== null ? RunSqlType.SelectionValue : RunSqlType.CurrentStatement);

    const { KeyMod, KeyCode } = monaco;
    runActions.current = { runCurrent, runAll: () => run(RunSqlType.AllStatement), formatSQL, minifySQL };
    const disposables: IDisposable[] = [];
    if (/Mac/.test(navigator.platform)) {
      disposables.push(
        editor.addAction({ id: "velmorine.selectDown", label: "Select line down", keybindings: [KeyMod.WinCtrl | KeyMod.Shift | KeyCode.KeyN],
          run: () => editor.trigger("keyboard", "cursorDownSelect", null) }),
        editor.addAction({ id: "velmorine.selectUp", label: "Select line up", keybindings: [KeyMod.WinCtrl | KeyMod.Shift | KeyCode.KeyP],
          run: () => editor.trigger("keyboard", "cursorUpSelect", null) }),
      );
    }
    disposables.push(editor.onContextMenu((e) => {
      e.event.preventDefault();
      const selected = selectionText() !== null;
      const readOnly = Boolean(editor.getOption(monaco.editor.EditorOption.readOnly));
      showContextMenu([
        { label: t("runCurrentStatement"), disabled: selected, onClick: () => run(RunSqlType.CurrentStatement) },
        { label: t("runAllStatement"), disabled: selected, onClick: () => run(RunSqlType.AllStatement) },
        { label: t("runSelectionSQL"), disabled: !selected, onClick: () => run(RunSqlType.SelectionValue) },
        { label: t("formatSQL"), separator: true, disabled: readOnly, onClick: () => void formatSQL() },
        { label: t("minifySQL"), disabled: readOnly, onClick: () => void minifySQL() },
        { label: t("cut"), separator: true, disabled: !selected || readOnly, onClick: () => {
          const selection = editor.getSelection();
          const value = selectionText();
          if (!selection || value === null) return;
          void copyText(value).then(() => editor.executeEdits("sql-editor", [{ range: selection, text: "" }]));
        } },
        { label: t("copy"), disabled: !selected, onClick: () => { const value = selectionText(); if (value !== null) void copyText(value); } },
        { label: t("paste"), disabled: readOnly, onClick: () => {
          void clipboard.readText().then((value) => {
            const selection = editor.getSelection();
            if (selection) editor.executeEdits("sql-editor", [{ range: selection, text: value, forceMoveMarkers: true }]);
          }, (error: unknown) => showMessageBox(t("error"), errorText(error), "error"));
        } },
      ], () => editor.focus());
    }));
    latest.current.onInit?.({ getSQL, formatSQL, minifySQL });
    return () => disposables.forEach((d) => d.dispose());
  }, [editor]);

  // The run, format and minify actions of the command palette, named in the current language (again on a change).
  useEffect(() => {
    if (!editor) return;
    const { KeyMod, KeyCode } = monaco;
    const call = (pick: (a: NonNullable<typeof runActions.current>) => unknown) => () => { if (runActions.current) void pick(runActions.current); };
    const actions = [
      editor.addAction({ id: "velmorine.run", label: t("runCurrentStatement"), keybindings: [KeyMod.CtrlCmd | KeyCode.Enter], run: call((a) => a.runCurrent()) }),
      editor.addAction({ id: "velmorine.runAll", label: t("runAllStatement"), keybindings: [KeyMod.CtrlCmd | KeyMod.Shift | KeyCode.Enter], run: call((a) => a.runAll()) }),
      editor.addAction({ id: "velmorine.format", label: t("formatSQL"), keybindings: [KeyMod.CtrlCmd | KeyMod.Shift | KeyCode.KeyL], run: call((a) => a.formatSQL()) }),
      editor.addAction({ id: "velmorine.minify", label: t("minifySQL"), keybindings: [KeyMod.CtrlCmd | KeyMod.Shift | KeyCode.KeyJ], run: call((a) => a.minifySQL()) }),
    ];
    return () => actions.forEach((a) => a.dispose());
  }, [editor, textLanguage]);

  // Options that follow their properties.
  useEffect(() => { editor?.updateOptions({ readOnly: Boolean(props.readOnly) }); }, [editor, props.readOnly]);
  // A host's own options, else the settings window's, which every window follows.
  useEffect(() => { editor?.updateOptions(font); }, [editor, font]);
  useEffect(() => { if (props.language) void setEditorLanguage(props.language); }, [props.language]);
  useEffect(() => {
    if (!props.completions) return;
    const registration = registerCompletions(props.completions);
    return () => registration.dispose();
  }, [props.completions]);

  // File drop: every file read as text, in order, inserted at the cursor; one unreadable file cancels the drop.
  const onDrop = async (event: React.DragEvent) => {
    event.preventDefault();
    setDragging(false);
    if (!editor || editor.getOption(monaco.editor.EditorOption.readOnly)) return;
    const files = Array.from(event.dataTransfer.files);
    const texts: string[] = [];
    for (const file of files) {
      try {
        texts.push(await file.text());
      } catch (error) {
        showMessageBox(t("raedFileFailed"), `${file.name}\n${errorText(error)}`, "error");
        return;
      }
    }
    const position = editor.getPosition();
    if (!position || texts.length === 0) return;
    editor.executeEdits("sql-editor", [{ range: new monaco.Range(position.lineNumber, position.column, position.lineNumber, position.column), text: texts.join(""), forceMoveMarkers: true }]);
  };
  const hasFiles = (event: React.DragEvent) => Array.from(event.dataTransfer.types).includes("Files");

  return (
    <div
      className={`sql-editor ${props.className ?? ""}`}
      data-testid="sql-editor"
      onDragEnter={(e) => { if (hasFiles(e)) { e.preventDefault(); editor?.focus(); setDragging(true); } }}
      onDragOver={(e) => { if (hasFiles(e)) e.preventDefault(); }}
      onDragLeave={(e) => { if (e.currentTarget === e.target || !e.currentTarget.contains(e.relatedTarget as Node | null)) setDragging(false); }}
      onDrop={(e) => { if (hasFiles(e)) void onDrop(e); }}
    >
      <div ref={host} className="sql-editor-host" />
      {dragging ? <div className="sql-editor-drop" aria-hidden="true" /> : null}
    </div>
  );
}

export { statementTexts };

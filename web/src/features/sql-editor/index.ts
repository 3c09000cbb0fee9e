// The SQL editor and its language support. Hosts mount SqlEditor with the
// connection's kind, feed it the items of useSqlCompletions, and run what
// getSQL hands out when onRunSql fires.
//
//   SqlEditor, SqlEditorHandle, SqlEditorProps   the editor component and what its host can ask of it
//   SqlHighlight, SqlPreview                     read-only coloured views
//   useSqlCompletions                            completion items and editor words, once per connection key
//   RunSqlType, statementTexts                   run kinds; statement texts of statements_position's ranges
//   completionItems, databaseStruct, ...         the connection's names, for other features
export { SqlEditor, type SqlEditorHandle, type SqlEditorProps } from "./sql-editor";
export { SqlHighlight, type SqlHighlightProps } from "./sql-highlight";
export { SqlPreview, type SqlPreviewProps } from "./sql-preview";
export { useSqlCompletions } from "./use-sql-completions";
export { RunSqlType, statementTexts, type StatementPosition } from "./statements";
export { CompletionKind, completionItems, buildCompletionItems, type CompletionItem } from "./completion";
export { databaseStruct, databaseKeywords, databaseFunctions, databaseDataTypes, type DatabaseStruct } from "./editor-words";
export { setEditorLanguage, type EditorLanguage } from "./language";
export { EditorTheme } from "./themes";

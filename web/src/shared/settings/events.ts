// Events between windows. They carry no values: a listener re-reads the
// shared settings, so it always sees the latest stored state.
export const events = {
  refreshTranslation: "refresh-translation",
  refreshEditorFontOptions: "refresh-editor-font-options",
  refreshBytesFormat: "refresh-bytes-format",
  refreshTransformRules: "refresh-transform-rules",
  refreshAiModels: "refresh-ai-models",
  refreshAgents: "refresh-agents",
  refreshConnections: "refresh-connections",
  // Sent by the back end.
  switchSettingsTab: "switch-settings-tab",
  backupTaskPrefix: "backup-task-",
} as const;

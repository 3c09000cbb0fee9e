// The features' own text tables, joined into the one lookup (`t`) beside the
// shared table. A feature with texts adds its table here: one line each.
// A key lives in exactly one table (the text tests check it).
import { aiChatTexts } from "./ai-chat/texts";
import { aiProvidersTexts } from "./ai-providers/texts";
import { backupTexts } from "./backup/texts";
import { connectionsTexts } from "./connections/texts";
import { dashboardTexts } from "./dashboard/texts";
import { dataGenerationTexts } from "./data-generation/texts";
import { editorSettingsTexts } from "./editor-settings/texts";
import { generalSettingsTexts } from "./general-settings/texts";
import { keyboardShortcutsTexts } from "./keyboard-shortcuts/texts";
import { keyValueTexts } from "./key-value/texts";
import { objectManagersTexts } from "./object-managers/texts";
import { queryHistoryTexts } from "./query-history/texts";
import { queryTabTexts } from "./query-tab/texts";
import { resultGridTexts } from "./result-grid/texts";
import { schemaManagerTexts } from "./schema-manager/texts";
import { tableEditorTexts } from "./table-editor/texts";
import { tableSettingsTexts } from "./table-settings/texts";
import { tableStructureTexts } from "./table-structure/texts";

export const featureTextTables = {
  aiChatTexts,
  aiProvidersTexts,
  backupTexts,
  connectionsTexts,
  dashboardTexts,
  dataGenerationTexts,
  editorSettingsTexts,
  generalSettingsTexts,
  keyboardShortcutsTexts,
  keyValueTexts,
  objectManagersTexts,
  queryHistoryTexts,
  queryTabTexts,
  resultGridTexts,
  schemaManagerTexts,
  tableEditorTexts,
  tableSettingsTexts,
  tableStructureTexts,
} as const;

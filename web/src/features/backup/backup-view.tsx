// The backup window's content for a connection with a dump tool: the form
// (which scrolls), then, always in view, the output path, the command line the
// back end will run and the log, and the footer that starts or cancels the run
// and shows its progress.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { holdBackStore, type HeldBackStore } from "../../shared/pending-stores";
import { setStorage } from "../../shared/storage";
import { useTranslation } from "../../shared/i18n/translation";
import type { ConnectionItem } from "../../shared/connection-record";
import { dialog, platform } from "../../shell";
import { BackupForm } from "./backup-form";
import { BackupLog } from "./backup-log";
import { dumpSuffix, TOOLS, withOption, type BackupConfig } from "./config";
import { defaultPath, followSuffix, outputPath, pathInDirectory, type Separator } from "./output-path";
import { STORAGE_KEYS } from "./storage-keys";
import { ALL_TABLES, nothingChosen, type TableSelection } from "./table-selection";
import { useBackupRun } from "./use-backup-run";
import { useCommandPreview } from "./use-command-preview";
import "./backup.css";

const COMMAND_SAVE_DELAY_MS = 2000;

function FolderIcon(): ReactNode {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M1.5 3.5h4l1.5 1.5h7.5v8h-13z" fill="none" stroke="currentColor" strokeWidth="1.2" strokeLinejoin="round" />
    </svg>
  );
}

export interface BackupViewProps {
  connection: ConnectionItem;
  initialConfig: BackupConfig;
  initialPath: string;
}

export function BackupView({ connection, initialConfig, initialPath }: BackupViewProps): ReactNode {
  const { t } = useTranslation();
  const [config, setConfig] = useState(initialConfig);
  const [selection, setSelection] = useState<TableSelection>(ALL_TABLES);
  const [path, setPath] = useState(initialPath);
  const preview = useCommandPreview(config);
  const run = useBackupRun();
  const separator: Separator = platform() === "windows" ? "\\" : "/";
  const suffix = dumpSuffix(config);
  const fallback = defaultPath(suffix, separator);

  // The tool path is written once typing pauses, and at once when the window closes sooner.
  const commandSave = useRef<HeldBackStore | null>(null);
  useEffect(() => () => commandSave.current?.cancel(), []);
  const changeCommand = (value: string) => {
    setConfig((c) => withOption(c, TOOLS[c.type].pathKey, value));
    commandSave.current?.cancel();
    commandSave.current = holdBackStore(COMMAND_SAVE_DELAY_MS, () =>
      setStorage(connection.cid, STORAGE_KEYS.command, value, "").catch(() => undefined));
  };
  const changePath = (value: string) => {
    setPath(value);
    setStorage(connection.cid, STORAGE_KEYS.path, value, "").catch(() => undefined);
  };
  const chooseFolder = async () => {
    const chosen = await dialog.open({ directory: true }).catch(() => null);
    if (typeof chosen === "string") changePath(pathInDirectory(chosen, suffix, separator));
  };
  // A new format takes the extension of a path built from the page's pattern with it.
  const changeConfig = (next: BackupConfig) => {
    setConfig(next);
    const moved = followSuffix(path, suffix, dumpSuffix(next));
    if (moved !== path) changePath(moved);
  };
  const start = () => void run.start(config, outputPath(path, fallback, connection.name, new Date()), preview.text ?? "");

  const picking = config.type === "SQLite" || config.type === "DuckDB";
  return (
    <div className="backup-page">
      <div className="backup-scroll">
        <BackupForm config={config} onChange={changeConfig} onCommandChange={changeCommand} connection={connection.config}
          selection={selection} onSelectionChange={setSelection} />
      </div>
      <div className="backup-run">
        <div className="backup-path-row">
          <textarea className="backup-input backup-code" rows={2} spellCheck={false} aria-label="path" data-testid="backup-path"
            placeholder={fallback} value={path} onChange={(e) => changePath(e.target.value)} />
          <button type="button" className="button" title={t("select")} aria-label={t("select")} onClick={() => void chooseFolder()}><FolderIcon /></button>
        </div>
        <div className="backup-preview-row">
          <span className="backup-arrow" aria-hidden="true">↳</span>
          <div className="backup-preview selectable" data-testid="backup-preview">
            {preview.error !== null ? <span className="error-text">{preview.error}</span> : preview.text ?? t("loading")}
          </div>
        </div>
        <BackupLog lines={run.log} />
      </div>
      <div className="backup-footer">
        {run.taskId !== null ? (
          <>
            <span className="backup-progress" data-testid="backup-progress">{run.progress}</span>
            <span className="spinner" role="status" aria-label={t("running")} />
            <button type="button" className="button" onClick={run.cancel}>{t("cancel")}</button>
          </>
        ) : (
          <button type="button" className="button primary" disabled={run.starting || (picking && nothingChosen(selection))} onClick={start}>
            {run.starting ? <span className="spinner" /> : null}
            {t("backup")}
          </button>
        )}
      </div>
    </div>
  );
}

// The options of one dump tool, as a grid of right-aligned labels and fields.
// The tools' own switches ("--clean", ...) keep their spelling; every other
// label comes from the text table.
import type { ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import type { ConnectionConfig } from "../../shared/connection-record";
import { FlagChips } from "./flag-chips";
import {
  MYSQL_FLAGS, POSTGRES_FLAGS, POSTGRES_FORMATS, POSTGRES_STATEMENTS, TOOLS, toolPath, VALUE_LABELS, withOption, type BackupConfig,
} from "./config";
import { TablePicker } from "./table-picker";
import { TagList } from "./tag-list";
import type { TableSelection } from "./table-selection";

export interface BackupFormProps {
  config: BackupConfig;
  onChange: (next: BackupConfig) => void;
  onCommandChange: (path: string) => void;
  connection: ConnectionConfig;
  selection: TableSelection;
  onSelectionChange: (next: TableSelection) => void;
}

function Row({ label, children }: { label: string; children: ReactNode }): ReactNode {
  return (
    <>
      <div className="backup-label">{label}</div>
      <div className="backup-field">{children}</div>
    </>
  );
}

const list = (config: BackupConfig, key: string): string[] => (Array.isArray(config.options[key]) ? (config.options[key] as string[]) : []);
const str = (config: BackupConfig, key: string): string => (typeof config.options[key] === "string" ? (config.options[key] as string) : "");

export function BackupForm(props: BackupFormProps): ReactNode {
  const { t } = useTranslation();
  const { config, onChange } = props;
  const set = (key: string) => (value: unknown) => onChange(withOption(config, key, value));
  const tags = (label: string, key: string) => <Row label={label}><TagList label={label} value={list(config, key)} onChange={set(key)} /></Row>;
  const select = (label: string, key: string, values: readonly (keyof typeof VALUE_LABELS)[]) => (
    <Row label={label}>
      <select aria-label={label} value={str(config, key)} onChange={(e) => set(key)(e.target.value)}>
        {values.map((v) => <option key={v} value={v}>{t(VALUE_LABELS[v])}</option>)}
      </select>
    </Row>
  );
  const options = (flags: readonly string[], placeholder: string) => (
    <Row label={t("option")}>
      <FlagChips flags={flags} value={list(config, "flags")} onChange={set("flags")} />
      <textarea className="backup-input backup-code" rows={2} spellCheck={false} aria-label="custom" placeholder={placeholder}
        value={str(config, "custom")} onChange={(e) => set("custom")(e.target.value)} />
    </Row>
  );
  const picker = (note?: string) => (
    <Row label={t("table")}>
      <TablePicker config={props.connection} selection={props.selection} note={note}
        onChange={(next) => { props.onSelectionChange(next); set("tables")(next.tables); }} />
    </Row>
  );

  return (
    <div className="backup-grid">
      <Row label={t("command")}>
        <input className="backup-input backup-code" aria-label={t("command")} placeholder={TOOLS[config.type].name} spellCheck={false}
          value={toolPath(config)} onChange={(e) => props.onCommandChange(e.target.value)} />
      </Row>
      {config.type === "SQLite" ? picker() : null}
      {config.type === "DuckDB" ? picker(t("onlyMainSchema")) : null}
      {config.type === "PostgreSQL" ? (
        <>
          <Row label={t("database")}>
            <input className="backup-input" aria-label={t("database")} value={str(config, "database")} onChange={(e) => set("database")(e.target.value)} />
          </Row>
          {select(t("dumpFormat"), "format", POSTGRES_FORMATS)}
          {select(t("dumpStatement"), "statement", POSTGRES_STATEMENTS)}
          {tags(t("backupSchema"), "schemas")}
          {tags(t("excludeSchema"), "exclude_schemas")}
          {tags(t("table"), "tables")}
          {tags(t("excludeTable"), "exclude_tables")}
          {options(POSTGRES_FLAGS, "--large-objects --filter=...")}
        </>
      ) : null}
      {config.type === "MySQL" ? (
        <>
          {tags(t("database"), "databases")}
          {tags(t("table"), "tables")}
          {tags(t("ignoreTable"), "ignore_tables")}
          {options(MYSQL_FLAGS, "--lock-all-tables --ignore-error")}
        </>
      ) : null}
    </div>
  );
}

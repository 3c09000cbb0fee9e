// A key detail tab: the key, its value as text, and its store's data in a
// side pane; the footer tells how long the fetch took and how long ago it ran.
import { useQueryClient } from "@tanstack/react-query";
import { useMemo, type ReactNode } from "react";
import { formatDuration, useTranslation, type TextKey } from "../../shared/i18n/translation";
import { relativeTime } from "../result-grid/footer";
import { SplitDirection, SplitPersistence, SplitPin } from "../layout/split-size";
import { SplitView } from "../layout/split-view";
import { useConnectionState } from "../workspace-state/page-state";
import { downloadKey } from "./download";
import { sizeText } from "./format";
import { keyDetailKey, useKeyDetail, type KeyFetch } from "./kv-queries";
import { StoreDataView } from "./store-data";
import { useNow } from "./use-now";
import { valueText, type GenericValue, type KeyRef } from "./values";
import "./key-value.css";
import { keyValueTraitsOf } from "./kind-traits";
import { WindowedTextArea } from "../../shared/ui/windowed-text-area";

const DISABLED_TOOLS: [TextKey, string][] = [
  ["searchKeyPrefix", "⌕"], ["edit", "✎"], ["maximize", "⤢"], ["preview", "◉"], ["copy", "❐"], ["delete", "✕"], ["splitView", "◫"],
];

const VIEWS = ["valueText", "valueJson", "valueBytes", "valueImages"] as const satisfies readonly TextKey[];

export function ValueTextArea({ value }: { value: GenericValue | null }): ReactNode {
  const { t } = useTranslation();
  const text = useMemo(() => (value ? valueText(value, sizeText) : null), [value]);
  return <WindowedTextArea className="kv-value-text selectable" readOnly spellCheck={false} data-testid="kv-value-text" aria-label={t("valueText")}
    text={text ?? t("s3FileTooLarge")} />;
}

export function KeyDetailView({ entry }: { entry: KeyRef }): ReactNode {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { connectedID } = useConnectionState();
  const detail = useKeyDetail(entry);
  const reload = () => void client.refetchQueries({ queryKey: keyDetailKey(connectedID, entry), exact: true });

  let body: ReactNode;
  if (!detail.data) body = <div className="status-center"><span className="spinner" role="status" aria-label={t("loading")} /></div>;
  else if (detail.data.error !== undefined) body = <div className="status-center"><div className="error-text selectable" role="alert">{detail.data.error}</div></div>;
  else body = <DetailBody entry={entry} fetched={detail.data} />;

  return (
    <div className="kv-detail" data-testid="kv-detail" data-key={entry.key.value}>
      <div className="kv-toolbar">
        <button className={`icon-button ws-icon${detail.isFetching ? " spinning" : ""}`} title={t("refresh")} aria-label={t("refresh")}
          disabled={detail.isFetching} onClick={reload}>↻</button>
        {DISABLED_TOOLS.map(([name, icon]) => <button key={name} className="icon-button ws-icon" title={t(name)} aria-label={t(name)} disabled>{icon}</button>)}
      </div>
      <div className="kv-detail-body">{body}</div>
      {detail.data ? <DetailFooter entry={entry} fetched={detail.data} /> : null}
    </div>
  );
}

function DetailBody({ entry, fetched }: { entry: KeyRef; fetched: KeyFetch }): ReactNode {
  const { t } = useTranslation();
  const input = fetched.input!;
  const main = (
    <div className="kv-detail-main">
      <label className="kv-field-title" htmlFor={`kv-key-${entry.key.value}`}>{t("key")}</label>
      <input id={`kv-key-${entry.key.value}`} className="form-input" readOnly value={entry.key.value} data-testid="kv-key" />
      <div className="kv-field-title">
        <span>{t("value")}</span>
        <span className="kv-views" role="tablist">
          {VIEWS.map((v) => <button key={v} role="tab" className={`kv-view${v === "valueText" ? " active" : ""}`} aria-selected={v === "valueText"} disabled={v !== "valueText"}>{t(v)}</button>)}
        </span>
      </div>
      <ValueTextArea value={input.value} />
    </div>
  );
  return (
    <SplitView id="key-detail" direction={SplitDirection.Horizontal} pin={SplitPin.Last} persistent={SplitPersistence.Temporary}
      defaultPinSize={250} minPinSize={150} maxPinSize={360} first={main}
      last={<StoreDataView key={fetched.started} input={input} />} />
  );
}

function DetailFooter({ entry, fetched }: { entry: KeyRef; fetched: KeyFetch }): ReactNode {
  const { t, relativeTimeUtil } = useTranslation();
  const now = useNow(5000);
  const { connection } = useConnectionState();
  const downloadable = Boolean(fetched.input?.value) || (fetched.input !== undefined && keyValueTraitsOf(connection.config.type)?.downloadsObjects === true);
  return (
    <div className="kv-footer" data-testid="kv-footer">
      <span title={t("duration")}>◷ {formatDuration(fetched.duration)}</span>
      <span>{relativeTime(now - fetched.started, relativeTimeUtil, t("now"))}</span>
      <span className="kv-footer-fill" />
      {downloadable ? <button className="icon-button" onClick={() => void downloadKey(entry, fetched.input)}>{t("download")}</button> : null}
    </div>
  );
}

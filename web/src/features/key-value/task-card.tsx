// One console command and its outcome: a spinner while it runs, the error in
// red, or the output by its kind with copy, download and debug buttons.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { useDismiss } from "../../shared/ui/use-dismiss";
import { useTranslation } from "../../shared/i18n/translation";
import { copyText } from "../../shared/ui/clipboard";
import { TabKind, tabStore } from "../workspace-state/tab-store";
import { keysText, responseText, type ConsoleOutput, type RedisResponse } from "./console-output";
import type { ConsoleTask } from "./console-state";
import { downloadKey, downloadText } from "./download";
import { sizeText } from "./format";
import { StoreDataView } from "./store-data";
import { valueText, type KvNamespace } from "./values";
import { ErrorView } from "../../shared/ui/error-view";

function CopyButton({ text }: { text: string }): ReactNode {
  const { t } = useTranslation();
  return <button className="icon-button kv-card-button" title={t("copy")} aria-label={t("copy")} onClick={() => void copyText(text)}>❐</button>;
}

function DownloadButton({ onClick }: { onClick: () => void }): ReactNode {
  const { t } = useTranslation();
  return <button className="icon-button kv-card-button" title={t("download")} aria-label={t("download")} onClick={onClick}>⤓</button>;
}

function Numbered({ lines }: { lines: string[] }): ReactNode {
  return (
    <ol className="kv-card-lines selectable" data-testid="kv-card-lines">
      {lines.map((line, i) => <li key={i}><span className="kv-card-index">{i + 1}</span><span>{line}</span></li>)}
    </ol>
  );
}

function Response({ response, debug }: { response: RedisResponse; debug: string }): ReactNode {
  const { t } = useTranslation();
  const [showDebug, setShowDebug] = useState(false);
  let shown: ReactNode;
  if (showDebug) shown = <pre className="kv-card-text selectable" data-testid="kv-card-debug">{debug}</pre>;
  else if (response.type === "string") shown = <pre className="kv-card-text selectable" data-testid="kv-card-text">{response.value}</pre>;
  else if (response.type === "list") shown = <Numbered lines={response.value} />;
  else {
    shown = (
      <div className="kv-card-grid selectable" data-testid="kv-card-map">
        {response.value.map((e, i) => (
          <div key={i} className="kv-card-grid-row"><span className="kv-card-index">{i + 1}</span><span>{e.key}</span><span>{e.value}</span></div>
        ))}
      </div>
    );
  }
  const text = responseText(response);
  return (
    <>
      {shown}
      <div className="kv-card-actions">
        <button className={`icon-button kv-card-button${showDebug ? " active" : ""}`} title={t("debug")} aria-label={t("debug")} aria-pressed={showDebug}
          onClick={() => setShowDebug(!showDebug)}>⚙</button>
        <DownloadButton onClick={() => void downloadText(text)} />
        <CopyButton text={text} />
      </div>
    </>
  );
}

function GetOutput({ namespace, value }: { namespace: KvNamespace; value: Extract<ConsoleOutput, { type: "get" }>["value"] }): ReactNode {
  const { t } = useTranslation();
  const [metadata, setMetadata] = useState(false);
  const metadataHolder = useRef<HTMLSpanElement>(null);
  useDismiss(metadataHolder, metadata, useCallback(() => setMetadata(false), []));
  const { key, output } = value;
  const text = output.value ? valueText(output.value, sizeText) : t("s3FileTooLarge");
  const ref = { namespace, key };
  return (
    <>
      <pre className="kv-card-text selectable" data-testid="kv-card-text">{text}</pre>
      <div className="kv-card-actions">
        {output.cloudflare || output.s3 ? (
          <span className="ws-popover-anchor" ref={metadataHolder}>
            <button className={`icon-button kv-card-button${metadata ? " active" : ""}`} title={t("metadata")} aria-label={t("metadata")} onClick={() => setMetadata(!metadata)}>ℹ</button>
            {metadata ? <div className="ws-popover kv-card-popover" role="dialog" data-popover><StoreDataView input={output} /></div> : null}
          </span>
        ) : null}
        <button className="button kv-card-open" onClick={() => tabStore.switchTabTo({ type: TabKind.KeyDetail, entry: ref })}>{t("openInKeyDetail")}</button>
        <DownloadButton onClick={() => void downloadKey(ref, output)} />
        <CopyButton text={text} />
      </div>
    </>
  );
}

function Output({ task, output }: { task: ConsoleTask; output: ConsoleOutput }): ReactNode {
  const { t } = useTranslation();
  switch (output.type) {
    case "done": return <div className="kv-card-done" data-testid="kv-card-done">✓</div>;
    case "keys":
      if (output.value.length === 0) return <div className="kv-card-note">{t("noSearchResult")}</div>;
      return (
        <>
          <Numbered lines={output.value} />
          <div className="kv-card-actions">
            <DownloadButton onClick={() => void downloadText(keysText(output.value))} />
            <CopyButton text={keysText(output.value)} />
          </div>
        </>
      );
    case "get": return <GetOutput namespace={task.namespace} value={output.value} />;
    case "redisresponse": return <Response response={output.value.response} debug={output.value.debug} />;
  }
}

export function TaskCard({ task }: { task: ConsoleTask }): ReactNode {
  const { result } = task;
  return (
    <div className={`kv-card${result.state === "error" ? " failed" : ""}`} data-testid="kv-card" data-task={task.id} data-state={result.state}>
      <div className="kv-card-command">
        <span className="kv-card-arrow" aria-hidden="true">›</span>
        <span className="selectable kv-card-line" data-testid="kv-card-command">{task.command}</span>
        <span className="kv-card-copy"><CopyButton text={task.command} /></span>
      </div>
      <div className="kv-card-body">
        {result.state === "running" ? <span className="spinner" role="status" /> : null}
        {result.state === "error" ? <div className="error-text" data-testid="kv-card-error"><ErrorView text={result.message} /></div> : null}
        {result.state === "ok" ? <Output task={task} output={result.output} /> : null}
      </div>
    </div>
  );
}

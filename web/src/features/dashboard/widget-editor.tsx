// The widget editor: step 1 writes the widget's SQL, step 2 shows the widget
// as it will look on the query's result, with its name, refresh period and
// chart settings kept within the result's columns. Escape does not close it:
// its work is lost only through the close button.
import { useState, type ReactNode } from "react";
import { t, useTranslation } from "../../shared/i18n/translation";
import { showFailure } from "../../shared/ui/failure";
import type { QueryOutput } from "../database-session/commands";
import type { DatabaseClient } from "../dialect";
import { CodeEditorSlot } from "../sql-editor/code-editor-slot";
import { SplitDirection, SplitPersistence, SplitPin } from "../layout/split-size";
import { SplitView } from "../layout/split-view";
import { ComposedSettings, PieSettings } from "./chart-settings";
import { reconcileOptions } from "./reconcile";
import { ResultTable, WidgetContent } from "./widget-content";
import { INTERVAL_CHOICES, type WidgetConfig, type WidgetOptions } from "./widget-config";
import { runWidgetQuery, type WidgetQueryDeps } from "./widget-query";

export interface WidgetEditorProps {
  initial: WidgetConfig;
  isNew: boolean;
  client: DatabaseClient;
  deps: WidgetQueryDeps;
  onSave(config: WidgetConfig): Promise<void>;
  onClose(): void;
}

export function WidgetEditor(props: WidgetEditorProps): ReactNode {
  const { t: text } = useTranslation();
  const [config, setConfig] = useState<WidgetConfig>(props.initial);
  const [result, setResult] = useState<QueryOutput | null>(null);
  const [step, setStep] = useState<1 | 2>(1);
  const [running, setRunning] = useState(false);
  const [saving, setSaving] = useState(false);
  const blank = config.source.trim() === "";

  const setOptions = (options: WidgetOptions, on: QueryOutput | null = result) =>
    setConfig((c) => ({ ...c, options: on ? reconcileOptions(options, on) : options }));

  async function next(): Promise<void> {
    setRunning(true);
    try {
      const output = await runWidgetQuery(props.deps, config.source);
      setResult(output);
      setOptions(config.options, output);
      setStep(2);
    } catch (error) {
      showFailure("error", error);
    } finally {
      setRunning(false);
    }
  }

  async function save(): Promise<void> {
    setSaving(true);
    try {
      await props.onSave(config);
    } finally {
      setSaving(false);
    }
  }

  const columns = result?.columns.map((c) => c.name) ?? [];
  const work = step === 1 || !result ? (
    <div className="dash-editor-sql" data-testid="widget-editor-sql">
      <CodeEditorSlot editorID="widget-editor" value={config.source} databaseType={props.client.type}
        onChange={(source) => setConfig((c) => ({ ...c, source }))} />
    </div>
  ) : config.options.type === "table" ? (
    <div className="dash-editor-preview" data-testid="widget-editor-preview">
      <WidgetContent options={config.options} output={result} client={props.client} sizeID="Widget-Editor.Query-Preview" />
    </div>
  ) : (
    <SplitView id="Widget-Editor-Preview" direction={SplitDirection.Vertical} pin={SplitPin.Last} persistent={SplitPersistence.Temporary}
      defaultPinSize={160} minPinSize={140} maxPinSize={400}
      first={<div className="dash-editor-preview" data-testid="widget-editor-preview"><WidgetContent options={config.options} output={result} client={props.client} sizeID="" /></div>}
      last={<ResultTable output={result} client={props.client} sizeID="Widget-Editor.Query-Preview" />} />
  );

  const panel = (
    <div className="dash-editor-panel">
      <div className="dash-editor-steps">
        <button type="button" className="dash-icon-button" disabled={step === 1} data-testid="widget-back" onClick={() => setStep(1)}>‹</button>
        <span data-testid="widget-step">{step}/2</span>
        {step === 1 ? (
          <button type="button" className="button primary" disabled={blank || running} data-testid="widget-next" onClick={() => void next()}>
            {running ? <span className="spinner" /> : "›"}
          </button>
        ) : (
          <button type="button" className="button primary" disabled={saving} data-testid="widget-save" onClick={() => void save()}>
            {saving ? <span className="spinner" /> : null}{text("save")}
          </button>
        )}
      </div>
      {step === 1 ? <p className="dash-editor-hint">{text("widgetSourceMessage")}</p> : (
        <div className="dash-editor-settings">
          <label className="dash-section"><span className="dash-section-title">{text("name")}</span>
            <input className="form-input" value={config.name} data-testid="widget-name" onChange={(e) => setConfig((c) => ({ ...c, name: e.target.value }))} />
          </label>
          <div className="dash-section"><span className="dash-section-title">{text("autoRefresh")}</span>
            <div className="dash-segments">
              {INTERVAL_CHOICES.map((s) => (
                <button type="button" key={s} className={`dash-segment${config.interval === s ? " active" : ""}`} data-testid={`interval-${s}`}
                  onClick={() => setConfig((c) => ({ ...c, interval: s }))}>{s === 0 ? text("off") : `${s}s`}</button>
              ))}
            </div>
          </div>
          {config.options.type === "composed" ? (
            <ComposedSettings config={config.options.config} columns={columns}
              onChange={(c) => setOptions({ type: "composed", config: c })} />
          ) : config.options.type === "pie" ? (
            <PieSettings config={config.options.config} columns={columns} onChange={(c) => setOptions({ type: "pie", config: c })} />
          ) : null}
        </div>
      )}
    </div>
  );

  return (
    <div className="ws-dialog-backdrop">
      <div className="dash-editor nokey" role="dialog" aria-label={props.isNew ? t("newWidget") : props.initial.name} data-testid="widget-editor">
        <div className="dash-editor-title">
          <span>{props.isNew ? t("newWidget") : props.initial.name}</span>
          <button type="button" className="dash-icon-button" title={t("close")} data-testid="widget-editor-close" onClick={props.onClose}>✕</button>
        </div>
        <div className="dash-editor-main">
          <SplitView id="Widget-Editor-Popup" direction={SplitDirection.Horizontal} pin={SplitPin.Last} persistent={SplitPersistence.Temporary}
            defaultPinSize={300} minPinSize={300} maxPinSize={460} first={work} last={panel} />
        </div>
      </div>
    </div>
  );
}

// The widget editor's chart settings: layout, category and series of a
// composed chart; label, value and colours of a pie chart.
import type { ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { showContextMenu } from "../../shared/ui/context-menu";
import { ColorPicker } from "./color-picker";
import {
  CURVE_TYPES, newArea, newBar, newLine, nextColorIndex, type ComposedChartConfig, type CurveType, type PieChartConfig,
} from "./widget-config";

type Columns = readonly string[];

function ColumnSelect({ columns, value, onChange, testId }: { columns: Columns; value: string; onChange(v: string): void; testId?: string }): ReactNode {
  return (
    <select className="dash-select" value={value} data-testid={testId} onChange={(e) => onChange(e.target.value)}>
      {columns.includes(value) ? null : <option value={value}>{value}</option>}
      {columns.map((c) => <option key={c} value={c}>{c}</option>)}
    </select>
  );
}

function CurveSelect({ value, onChange }: { value: CurveType; onChange(v: CurveType): void }): ReactNode {
  return (
    <select className="dash-select" value={value} onChange={(e) => onChange(e.target.value as CurveType)}>
      {CURVE_TYPES.map((c) => <option key={c} value={c}>{c}</option>)}
    </select>
  );
}

function Section({ title, children, onAdd, columns, testId }: { title: string; children: ReactNode; onAdd?(column: string): void; columns?: Columns; testId?: string }): ReactNode {
  return (
    <div className="dash-section" data-testid={testId}>
      <div className="dash-section-title">
        <span>{title}</span>
        {onAdd && columns ? (
          <button type="button" className="dash-icon-button" data-testid={testId ? `${testId}-add` : undefined}
            onClick={() => showContextMenu(columns.map((c) => ({ label: c, onClick: () => onAdd(c) })))}>+</button>
        ) : null}
      </div>
      {children}
    </div>
  );
}

const replaceAt = <T,>(list: readonly T[], i: number, item: T): T[] => list.map((x, j) => (j === i ? item : x));
const removeAt = <T,>(list: readonly T[], i: number): T[] => list.filter((_, j) => j !== i);

export function ComposedSettings({ config, columns, onChange }: { config: ComposedChartConfig; columns: Columns; onChange(c: ComposedChartConfig): void }): ReactNode {
  const { t } = useTranslation();
  const set = (patch: Partial<ComposedChartConfig>) => onChange({ ...config, ...patch });
  return (
    <>
      <Section title={t("layout")}>
        <label className="dash-row"><span>{t("direction")}</span>
          <select className="dash-select" value={config.layout} data-testid="chart-direction"
            onChange={(e) => set({ layout: e.target.value as ComposedChartConfig["layout"] })}>
            <option value="horizontal">horizontal</option>
            <option value="vertical">vertical</option>
          </select>
        </label>
        <label className="dash-row"><span>{t("xLabel")}</span>
          <input type="checkbox" checked={!config.axis.x.hidden} onChange={(e) => set({ axis: { ...config.axis, x: { hidden: !e.target.checked } } })} />
        </label>
        <label className="dash-row"><span>{t("yLabel")}</span>
          <input type="checkbox" checked={!config.axis.y.hidden} onChange={(e) => set({ axis: { ...config.axis, y: { hidden: !e.target.checked } } })} />
        </label>
      </Section>
      <Section title={t("category")}>
        <select className="dash-select" value={config.categoryDataKey} data-testid="chart-category" onChange={(e) => set({ categoryDataKey: e.target.value })}>
          <option value="">{t("auto")}</option>
          {columns.map((c) => <option key={c} value={c}>{c}</option>)}
        </select>
      </Section>
      <Section title={t("bars")} columns={columns} testId="bars" onAdd={(c) => set({ bars: [newBar(c), ...config.bars] })}>
        {config.bars.map((b, i) => (
          <div className="dash-item" key={i} data-testid="bar-item">
            <ColumnSelect columns={columns} value={b.dataKey} onChange={(dataKey) => set({ bars: replaceAt(config.bars, i, { ...b, dataKey }) })} />
            <input type="range" min={2} max={30} step={2} value={b.barSize} title={String(b.barSize)}
              onChange={(e) => set({ bars: replaceAt(config.bars, i, { ...b, barSize: Number(e.target.value) }) })} />
            <ColorPicker value={b.fill} onChange={(fill) => set({ bars: replaceAt(config.bars, i, { ...b, fill }) })} />
            <button type="button" className="dash-icon-button" onClick={() => set({ bars: removeAt(config.bars, i) })}>−</button>
          </div>
        ))}
      </Section>
      <Section title={t("lines")} columns={columns} testId="lines" onAdd={(c) => set({ lines: [newLine(c), ...config.lines] })}>
        {config.lines.map((l, i) => (
          <div className="dash-item" key={i} data-testid="line-item">
            <ColumnSelect columns={columns} value={l.dataKey} onChange={(dataKey) => set({ lines: replaceAt(config.lines, i, { ...l, dataKey }) })} />
            <CurveSelect value={l.type} onChange={(type) => set({ lines: replaceAt(config.lines, i, { ...l, type }) })} />
            <ColorPicker value={l.stroke} onChange={(stroke) => set({ lines: replaceAt(config.lines, i, { ...l, stroke }) })} />
            <button type="button" className="dash-icon-button" onClick={() => set({ lines: removeAt(config.lines, i) })}>−</button>
          </div>
        ))}
      </Section>
      <Section title={t("areas")} columns={columns} testId="areas" onAdd={(c) => set({ areas: [newArea(c), ...config.areas] })}>
        {config.areas.map((a, i) => (
          <div className="dash-item" key={i} data-testid="area-item">
            <ColumnSelect columns={columns} value={a.dataKey} onChange={(dataKey) => set({ areas: replaceAt(config.areas, i, { ...a, dataKey }) })} />
            <CurveSelect value={a.type} onChange={(type) => set({ areas: replaceAt(config.areas, i, { ...a, type }) })} />
            <ColorPicker value={a.fill} onChange={(fill) => set({ areas: replaceAt(config.areas, i, { ...a, fill }) })} />
            <button type="button" className="dash-icon-button" onClick={() => set({ areas: removeAt(config.areas, i) })}>−</button>
          </div>
        ))}
      </Section>
    </>
  );
}

export function PieSettings({ config, columns, onChange }: { config: PieChartConfig; columns: Columns; onChange(c: PieChartConfig): void }): ReactNode {
  const { t } = useTranslation();
  return (
    <Section title={t("pieChart")}>
      <label className="dash-row"><span>{t("label")}</span>
        <ColumnSelect columns={columns} value={config.nameKey} testId="pie-label" onChange={(nameKey) => onChange({ ...config, nameKey })} />
      </label>
      <label className="dash-row"><span>{t("value")}</span>
        <ColumnSelect columns={columns} value={config.dataKey} testId="pie-value" onChange={(dataKey) => onChange({ ...config, dataKey })} />
      </label>
      <div className="dash-row"><span>{t("color")}</span>
        <button type="button" className="dash-icon-button" data-testid="pie-color" data-index={config.startColorIndex}
          onClick={() => onChange({ ...config, startColorIndex: nextColorIndex(config.startColorIndex) })}>⟳</button>
      </div>
    </Section>
  );
}

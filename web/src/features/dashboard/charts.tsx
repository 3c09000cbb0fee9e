// A widget's charts: the composed chart (areas, then bars, then lines over a
// category axis) and the pie chart, drawn without animation into their box.
import type { ReactNode } from "react";
import {
  Area, Bar, CartesianGrid, Cell, ComposedChart, Legend, Line, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis,
  type PieLabelRenderProps, type TooltipContentProps,
} from "recharts";
import {
  areaKey, barKey, CHART_PALETTE, lineKey, uniqueBy, type ChartRow, type ComposedChartConfig, type PieChartConfig,
} from "./widget-config";

const RADIAN = Math.PI / 180;

interface SeriesEntry { name?: unknown; value?: unknown; color?: string; payload?: { fill?: string } }

function ChartTooltip({ active, payload, label }: TooltipContentProps<number | string | ReadonlyArray<number | string>, number | string>): ReactNode {
  const list = (payload ?? []) as unknown as SeriesEntry[];
  if (!active || list.length === 0) return null;
  return (
    <div className="dash-tooltip">
      {label !== undefined && label !== "" ? <div className="dash-tooltip-title">{String(label)}</div> : null}
      {list.map((p, i) => (
        <div className="dash-tooltip-row" key={i}>
          <span className="dash-tooltip-bar" style={{ background: p.color ?? p.payload?.fill }} />
          <span className="dash-tooltip-name">{String(p.name ?? "")}</span>
          <span className="dash-tooltip-value">{String(p.value ?? "")}</span>
        </div>
      ))}
    </div>
  );
}

export function ComposedChartView({ config, rows }: { config: ComposedChartConfig; rows: ChartRow[] }): ReactNode {
  const bars = uniqueBy(config.bars, barKey);
  const lines = uniqueBy(config.lines, lineKey);
  const areas = uniqueBy(config.areas, areaKey);
  const series = bars.length + lines.length + areas.length;
  const xHidden = config.axis.x.hidden;
  const yHidden = config.axis.y.hidden;
  const horizontal = config.layout === "horizontal";
  const margin = { top: 16, bottom: series === 1 && xHidden ? 16 : 4, left: yHidden ? 16 : 0, right: yHidden ? 16 : 24 };
  const category = config.categoryDataKey === "" ? undefined : config.categoryDataKey;
  const radius: [number, number, number, number] = horizontal ? [3, 3, 1, 1] : [1, 3, 3, 1];
  return (
    <ResponsiveContainer width="100%" height="100%" minWidth={100} minHeight={100}>
      <ComposedChart data={rows} layout={config.layout} margin={margin}>
        <CartesianGrid strokeDasharray="3 6" horizontal={horizontal} vertical={!horizontal} />
        <XAxis height={22} hide={xHidden} axisLine={false} tickLine={false}
          {...(horizontal ? { type: "category" as const, dataKey: category } : { type: "number" as const })} />
        <YAxis width={52} hide={yHidden} axisLine={false} tickLine={false}
          {...(horizontal ? { type: "number" as const } : { type: "category" as const, dataKey: category })} />
        <Tooltip cursor={false} content={ChartTooltip} isAnimationActive={false} />
        {series > 1 ? <Legend verticalAlign="bottom" align="center" /> : null}
        {areas.map((a, i) => (
          <Area key={`a${i}`} dataKey={a.dataKey} name={a.dataKey} type={a.type} stroke={a.fill} fill={a.fill} strokeWidth={1.5}
            dot={false} activeDot isAnimationActive={false} />
        ))}
        {bars.map((b, i) => (
          <Bar key={`b${i}`} dataKey={b.dataKey} name={b.dataKey} barSize={b.barSize} fill={b.fill} radius={radius} isAnimationActive={false} />
        ))}
        {lines.map((l, i) => (
          <Line key={`l${i}`} dataKey={l.dataKey} name={l.dataKey} type={l.type} stroke={l.stroke} strokeWidth={1.5}
            dot={false} activeDot isAnimationActive={false} />
        ))}
      </ComposedChart>
    </ResponsiveContainer>
  );
}

/** Inside each slice along its middle angle: the share at 40 % of the radius, value and name at 70 %. */
function SliceLabel(props: PieLabelRenderProps): ReactNode {
  const cx = Number(props.cx), cy = Number(props.cy), outer = Number(props.outerRadius), angle = Number(props.midAngle ?? 0);
  const at = (share: number) => ({ x: cx + outer * share * Math.cos(-angle * RADIAN), y: cy + outer * share * Math.sin(-angle * RADIAN) });
  const inner = at(0.4), outerPoint = at(0.7);
  return (
    <g fontSize={12} fill="#fff" textAnchor="middle" dominantBaseline="central" pointerEvents="none">
      <text x={inner.x} y={inner.y} fillOpacity={0.5}>{`${Math.round(Number(props.percent ?? 0) * 100)}%`}</text>
      <text x={outerPoint.x} y={outerPoint.y - 6}>{String(props.value ?? "")}</text>
      <text x={outerPoint.x} y={outerPoint.y + 6} fillOpacity={0.9}>{String(props.name ?? "")}</text>
    </g>
  );
}

export function PieChartView({ config, rows }: { config: PieChartConfig; rows: ChartRow[] }): ReactNode {
  return (
    <ResponsiveContainer width="100%" height="100%" minWidth={100} minHeight={100}>
      <PieChart>
        <Tooltip content={ChartTooltip} isAnimationActive={false} />
        <Pie data={rows} dataKey={config.dataKey} nameKey={config.nameKey} outerRadius="96%" minAngle={8} labelLine={false}
          label={SliceLabel} stroke="var(--background, #fff)" strokeWidth={0.6} isAnimationActive={false}>
          {rows.map((_, i) => <Cell key={i} fill={CHART_PALETTE[(config.startColorIndex + i) % CHART_PALETTE.length]} />)}
        </Pie>
      </PieChart>
    </ResponsiveContainer>
  );
}

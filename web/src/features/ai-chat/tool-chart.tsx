// The chart of a generateChart call, drawn without animation into the card's
// 288-pixel body: bars, lines or areas over the dimension, or a pie of the
// first series named by the dimension. Colours come from the dashboards'
// palette, each series at its own index.
import type { ReactNode } from "react";
import {
  Area, AreaChart, Bar, BarChart, CartesianGrid, Cell, Legend, Line, LineChart, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis,
} from "recharts";
import { paletteColor, type ChartRecord } from "./chart-records";

export type ChartType = "bar" | "line" | "area" | "pie";

export interface ToolChartProps {
  type: ChartType;
  dimension: string;
  series: { name: string; colorIndex: number }[];
  records: ChartRecord[];
}

function Cartesian({ type, dimension, series, records }: ToolChartProps): ReactNode {
  const margin = { top: 12, right: 24, bottom: 6, left: 0 };
  const axes = [
    <CartesianGrid key="grid" strokeDasharray="3 6" vertical={false} />,
    <XAxis key="x" dataKey={dimension} type="category" height={22} axisLine={false} tickLine={false} />,
    <YAxis key="y" type="number" width={52} />,
    <Tooltip key="tip" isAnimationActive={false} />,
    series.length > 1 ? <Legend key="legend" verticalAlign="bottom" /> : null,
  ];
  if (type === "bar") {
    return (
      <BarChart data={records} layout="horizontal" margin={margin}>
        {axes}
        {series.map((s) => <Bar key={s.name} dataKey={s.name} fill={paletteColor(s.colorIndex)} barSize={12} radius={[4, 4, 0, 0]} isAnimationActive={false} />)}
      </BarChart>
    );
  }
  if (type === "line") {
    return (
      <LineChart data={records} layout="horizontal" margin={margin}>
        {axes}
        {series.map((s) => <Line key={s.name} dataKey={s.name} type="monotone" stroke={paletteColor(s.colorIndex)} strokeWidth={1.5} dot={false} isAnimationActive={false} />)}
      </LineChart>
    );
  }
  return (
    <AreaChart data={records} layout="horizontal" margin={margin}>
      {axes}
      {series.map((s) => (
        <Area key={s.name} dataKey={s.name} type="monotone" stroke={paletteColor(s.colorIndex)} fill={paletteColor(s.colorIndex)}
          strokeWidth={1.5} dot={false} isAnimationActive={false} />
      ))}
    </AreaChart>
  );
}

export default function ToolChart(props: ToolChartProps): ReactNode {
  const first = props.series[0];
  if (props.type === "pie" && !first) return null;
  return (
    <ResponsiveContainer width="100%" height="100%">
      {props.type === "pie" && first ? (
        <PieChart>
          <Pie data={props.records} dataKey={first.name} nameKey={props.dimension} outerRadius="100%" label labelLine={false}
            minAngle={8} isAnimationActive={false}>
            {props.records.map((_, n) => <Cell key={n} fill={paletteColor(first.colorIndex + n)} />)}
          </Pie>
          <Tooltip isAnimationActive={false} />
        </PieChart>
      ) : <Cartesian {...props} />}
    </ResponsiveContainer>
  );
}

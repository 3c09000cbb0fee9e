// What a widget's body draws for one query result: the read-only grid, the
// composed chart or the pie chart.
import { useMemo, type ReactNode } from "react";
import type { QueryOutput } from "../database-session/commands";
import type { DatabaseClient } from "../dialect";
import { gridDialectOf } from "../query-tab/grid-dialect";
import { gridDataFromLists } from "../result-grid/grid-data";
import { ResultGridView } from "../result-grid/result-grid-view";
import { ComposedChartView, PieChartView } from "./charts";
import { chartRows, type WidgetOptions } from "./widget-config";

export function ResultTable({ output, client, sizeID }: { output: QueryOutput; client: DatabaseClient; sizeID: string }): ReactNode {
  const data = useMemo(() => gridDataFromLists(output), [output]);
  const dialect = useMemo(() => gridDialectOf(client), [client]);
  return <ResultGridView data={data} dialect={dialect} readonly saveColumnSizeID={sizeID} />;
}

export function WidgetContent({ options, output, client, sizeID }: { options: WidgetOptions; output: QueryOutput; client: DatabaseClient; sizeID: string }): ReactNode {
  const rows = useMemo(() => chartRows(output.columns, output.rows), [output]);
  switch (options.type) {
    case "table": return <ResultTable output={output} client={client} sizeID={sizeID} />;
    case "composed": return <ComposedChartView config={options.config} rows={rows} />;
    case "pie": return <PieChartView config={options.config} rows={rows} />;
  }
}

// A frame with everything at its default, for the drawing tests.
import { columnRanges, scrollSize } from "../geometry";
import { gridDataFromLists, type GridData } from "../grid-data";
import { LIGHT_COLORS } from "../palette";
import type { Frame } from "../renderer";
import type { PackedValue } from "../../../shared/decoder/reader";

export const FONTS = { normal: "12px Page", mono: '12px "Mono", Page', noRows: "14px Page" };

export function dataOf(columns: [string, string][], rows: PackedValue[][]): GridData {
  return gridDataFromLists({ columns: columns.map(([name, datatype]) => ({ name, datatype })), rows });
}

export function frameOf(data: GridData, extra: Partial<Frame> = {}): Frame {
  const ranges = columnRanges(data.columns.map((c) => c.name), { changed: {}, defaultWidth: [56, ...data.columns.map(() => 140)] });
  const size = scrollSize(ranges, data.rows.length, 120);
  return {
    width: 800, height: 400, scrollLeft: 0, scrollTop: 0, scrollWidth: size.width, scrollHeight: size.height,
    data, ranges, colors: LIGHT_COLORS, fonts: FONTS, startNumber: 1, noRowsText: "No Rows",
    numberFormat: undefined, bytesFormat: "Bytes size", timestamps: undefined, focused: null, selected: new Set(),
    deletedRows: undefined, updatedCells: undefined, markers: undefined, hoveredMarker: null,
    showScrollbars: false, highlightX: false, highlightY: false,
    ...extra,
  };
}

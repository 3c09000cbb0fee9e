// The grid's colours, light and dark; the dark set applies while the system prefers a dark scheme.
export interface GridColors {
  background: string; border: string; scrollbar: string; scrollbarHighlight: string; empty: string;
  number: string; boolean: string; bytes: string; uuid: string; text: string; index: string;
  focusedCell: string; selectedSingleRow: string; selectedMultipleRow: string;
  deletedRowBorder: string; deletedRowBackground: string; foreignKey: string; foreignKeyIcon: string;
  updatedCellBorder: string; updatedCellBackground: string;
}

export const LIGHT_COLORS: GridColors = {
  background: "#fff", border: "#e4e4e7", scrollbar: "#a7a7a7", scrollbarHighlight: "#868686", empty: "#cfcfcf",
  number: "#0074f7", boolean: "#894ef7", bytes: "#225eff", uuid: "#088658", text: "#52525b", index: "#c9c9cb",
  focusedCell: "#0384EC", selectedSingleRow: "rgb(0,0,0,0.06)", selectedMultipleRow: "rgb(3,132,236,0.1)",
  deletedRowBorder: "#f87171", deletedRowBackground: "rgba(220,38,38,0.12)", foreignKey: "rgba(0,0,0,0.1)",
  foreignKeyIcon: "#909194", updatedCellBorder: "#f59e0b", updatedCellBackground: "rgba(251,191,36,0.15)",
};

export const DARK_COLORS: GridColors = {
  background: "#111", border: "#262626", scrollbar: "#6e6e6e", scrollbarHighlight: "#9A9A9A", empty: "#424242",
  number: "#79B8FF", boolean: "#b392f0", bytes: "#225eff", uuid: "#088658", text: "#cfcfcf", index: "#5e5d61",
  focusedCell: "#0384EC", selectedSingleRow: "rgb(255,255,255,0.06)", selectedMultipleRow: "rgb(3,132,236,0.16)",
  deletedRowBorder: "#b91c1c", deletedRowBackground: "rgba(185,28,28,0.12)", foreignKey: "rgba(255,255,255,0.1)",
  foreignKeyIcon: "#9d9da4", updatedCellBorder: "#f59e0b", updatedCellBackground: "rgba(251,191,36,0.2)",
};

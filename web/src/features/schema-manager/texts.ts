// Texts of the relationship view that the shared text table does not carry:
// shown as written, in every language.
export const labels = {
  color: "Color",
  light: "Light",
  dark: "Dark",
  index: "Index",
  defaultValue: "Default",
  empty: "EMPTY",
  unique: "Unique",
  notNull: "NOT NULL",
  option: "Option",
  copyTableSchema: "Copy Table Schema",
  noTable: "No Table",
  error: "Error",
  preview: "Preview",
  image: "Image",
  copyImage: "Copy",
} as const;

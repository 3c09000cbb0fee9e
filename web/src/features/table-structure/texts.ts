// Texts of the structure editor that the shared text table does not carry:
// the editor shows them as written, in every language.
export const labels = {
  unique: "Unique",
  notNull: "Not Null",
  rowAdded: "Added",
  rowDeleted: "Deleted",
  rowChanged: "Changed",
  noChanges: "-- No changes",
  uniqueIndex: "Unique Index",
  condition: "Condition",
  onUpdate: "On Update",
  onDelete: "On Delete",
  preview: "Preview",
  triggerFunction: "Function",
  duplicate: "Duplicate",
  name: "Name",
  tableName: "Table Name",
  data: "Data",
  include: "Include",
  notIncluded: "Not included",
  error: "Error",
} as const;

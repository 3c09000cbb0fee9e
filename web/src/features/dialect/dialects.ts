// Each SQL kind's dialect row, read from its kind module. Code elsewhere in this
// folder reads these rows and never asks for a kind by name; the rows and the
// pieces they are built from are in dialect-rows.ts.
import { bySqlKind } from "../kinds/modules";

export type { BytesStyle, Capabilities, Dialect, EmptyInsertStyle, IdentifierStyle, PagingStyle, TextStyle } from "../kinds/rows/dialect-rows";

export const dialects = bySqlKind((pages) => pages.dialect);

// What the editor asks each SQL kind's connection for, read from the kind modules.
import { bySqlKind } from "../kinds/modules";

export const structSource = bySqlKind((pages) => pages.editor.structure);
export const functionsSource = bySqlKind((pages) => pages.editor.functions);
export const keywordsSql = bySqlKind((pages) => pages.editor.keywords);
export const dataTypesSource = bySqlKind((pages) => pages.editor.dataTypes);
/**
 * The stored lists each kind's editor starts from. Kinds whose words come (partly)
 * from statements run on the connection name only their stored part here; the
 * editor's language support adds the rest.
 */
export const storedWords = bySqlKind((pages) => pages.words);

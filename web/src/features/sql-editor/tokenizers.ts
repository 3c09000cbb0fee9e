// Which tokenizer definition colours each kind's SQL. Three are the code
// editor's stock SQL definitions, the fourth is Databricks' own.
import { bySqlKind } from "../kinds/modules";

export type { TokenizerName } from "../kinds/kind-module";

export const tokenizerOf = bySqlKind((pages) => pages.tokenizer);

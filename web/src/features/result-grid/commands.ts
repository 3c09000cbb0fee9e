// `sql_query` for the grid: the reply stays packed and the grid reads its
// cells on demand, so a large result costs about its reply's size.
import { replyDecoder } from "../../shared/decoder/instance";
import { asArrayBuffer, invoke } from "../../shared/ipc";
import { gridDataFromIndexed, type GridData } from "./grid-data";

export async function queryRows(sql: string): Promise<GridData> {
  const reply = await invoke("sql_query", { sql });
  return gridDataFromIndexed(await replyDecoder().decodeRows(asArrayBuffer(reply)));
}

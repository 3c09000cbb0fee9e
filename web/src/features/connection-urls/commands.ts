// The back end's URL text commands: it owns percent-encoding and the query form.
import { invoke } from "../../shared/ipc";
import type { UrlOption } from "../kinds/rows/url-rules";

export interface UrlCommands {
  encode(option: UrlOption): Promise<string>;
  decode(url: string): Promise<UrlOption>;
}

export const urlCommands: UrlCommands = {
  encode: (option) => invoke<string>("encode_url", { option }),
  decode: (url) => invoke<UrlOption>("decode_url", { url }),
};

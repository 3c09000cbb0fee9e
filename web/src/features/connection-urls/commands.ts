// The back end's URL text commands: it owns percent-encoding and the query form.
import { invoke } from "../../shared/ipc";

export interface UrlOption {
  scheme: string;
  host: string | null;
  username: string;
  password: string | null;
  port: number | null;
  path: string;
  query: Record<string, string>;
}

export interface UrlCommands {
  encode(option: UrlOption): Promise<string>;
  decode(url: string): Promise<UrlOption>;
}

export const urlCommands: UrlCommands = {
  encode: (option) => invoke<string>("encode_url", { option }),
  decode: (url) => invoke<UrlOption>("decode_url", { url }),
};

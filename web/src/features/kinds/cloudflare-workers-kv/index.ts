// What the pages know of Cloudflare Workers KV: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as formTraits from "../../connection-forms/kind-traits";

export default {
  kind: "Cloudflare Workers KV",
  icon: "WK",
  form: {
    traits: formTraits.traits("dev", true, false),
    defaults: () => ({ account_id: "", api_token: "", default_namespace: "", readonly: false }),
  },
  keyValue: { namespaceWord: "Namespace", globSearch: false, pathKeys: false, downloadsObjects: false, console: "object-commands" },
} satisfies KindModule<"Cloudflare Workers KV">;

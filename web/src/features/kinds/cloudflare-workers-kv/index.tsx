// What the pages know of Cloudflare Workers KV: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as formTraits from "../rows/form-traits";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "Cloudflare Workers KV",
  icon: "WK",
  form: {
    traits: formTraits.traits("dev", true, false),
    defaults: () => ({ account_id: "", api_token: "", default_namespace: "", readonly: false }),
    rows: ({ rows, c, t, ft, secret, text, accountPlaceholder }) => {
      rows.push(text(c, t("account"), ["account_id"], { placeholder: accountPlaceholder(c) }), secret(c, ft("apiToken"), ["api_token"]),
        text(c, t("namespace"), ["default_namespace"]));
    },
  },
  url: {
    schemes: ["workers-kv"],
    write: ({ out, o, q }) => {
      out.path = urlValues.str(o.default_namespace);
      q.account = urlValues.str(o.account_id);
      q.token = urlValues.str(o.api_token);
    },
    read: ({ o, q, path1 }) => {
      o.account_id = q.account ?? "";
      o.api_token = q.token ?? "";
      o.default_namespace = path1;
    },
  },
  keyValue: { namespaceWord: "Namespace", globSearch: false, pathKeys: false, downloadsObjects: false, console: "object-commands" },
} satisfies KindModule<"Cloudflare Workers KV">;

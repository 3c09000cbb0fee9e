// What the pages know of Redis: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as formDefaults from "../rows/connection-options";
import * as formTraits from "../rows/form-traits";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "Redis",
  icon: "RE",
  form: {
    traits: formTraits.traits("dev", false, true),
    defaults: () => ({ host: null, port: null, username: null, password: null, readonly: false, tls: { enabled: false, insecure: false, config: formDefaults.material() }, proxy: null }),
    rows: ({ rows, c, t, secret, text, hostPort }) => {
      rows.push(hostPort(c), text(c, t("user"), ["username"], { placeholder: "default", nullable: true }), secret(c, t("password"), ["password"], true));
    },
  },
  url: {
    schemes: ["redis", "rediss"],
    write: ({ out, server, o }) => {
      server("null");
      if (urlValues.isSet(o.username)) out.username = urlValues.str(o.username);
      if (urlValues.isSet(o.password)) out.password = urlValues.str(o.password);
    },
    read: ({ hostPort, o, u }) => {
      hostPort();
      o.username = u.username === "" ? null : u.username;
      o.password = u.password;
    },
  },
  keyValue: { namespaceWord: "Database", globSearch: true, pathKeys: false, downloadsObjects: false, console: "store-commands" },
} satisfies KindModule<"Redis">;

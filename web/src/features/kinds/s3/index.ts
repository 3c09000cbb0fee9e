// What the pages know of S3: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as formTraits from "../../connection-forms/kind-traits";

export default {
  kind: "S3",
  icon: "S3",
  form: {
    traits: formTraits.traits("dev", true, false),
    defaults: () => ({ access_key: "", secret_key: "", endpoint: "", region: "", default_bucket: "", list_all_buckets: false, readonly: false }),
  },
  keyValue: { namespaceWord: "Bucket", globSearch: false, pathKeys: true, downloadsObjects: true, console: "object-commands" },
} satisfies KindModule<"S3">;

// What the pages know of S3: read through the collected kind modules, never by name.
import type { KindModule } from "../kind-module";
import * as formTraits from "../rows/form-traits";
import * as urlValues from "../rows/url-rules";

export default {
  kind: "S3",
  icon: "S3",
  form: {
    traits: formTraits.traits("dev", true, false),
    defaults: () => ({ access_key: "", secret_key: "", endpoint: "", region: "", default_bucket: "", list_all_buckets: false, readonly: false }),
    rows: ({ rows, c, t, ft, secret, text, CheckboxRow }) => {
      rows.push(secret(c, ft("accessKey"), ["access_key"]), secret(c, ft("secretKey"), ["secret_key"]),
        text(c, t("endpoint"), ["endpoint"], { placeholder: "https://s3.us-east-1.amazonaws.com" }), text(c, t("region"), ["region"], { placeholder: "us-east-1" }),
        text(c, t("bucket"), ["default_bucket"]),
        <CheckboxRow key="list" label={ft("listAllBuckets")} value={c.o.list_all_buckets === true} onChange={(v) => c.set(["list_all_buckets"], v)} />);
    },
  },
  url: {
    schemes: ["s3"],
    write: ({ out, o, q }) => {
      out.path = urlValues.str(o.default_bucket);
      q.access_key = urlValues.str(o.access_key);
      q.secret_key = urlValues.str(o.secret_key);
      q.endpoint = urlValues.str(o.endpoint);
      q.region = urlValues.str(o.region);
      if (o.list_all_buckets === true) q.list_all_buckets = "enabled";
    },
    read: ({ o, q, path1 }) => {
      o.access_key = q.access_key ?? "";
      o.secret_key = q.secret_key ?? "";
      o.endpoint = q.endpoint ?? "";
      o.region = q.region ?? "";
      o.list_all_buckets = q.list_all_buckets === "enabled";
      o.default_bucket = path1;
    },
  },
  keyValue: { namespaceWord: "Bucket", globSearch: false, pathKeys: true, downloadsObjects: true, console: "object-commands" },
} satisfies KindModule<"S3">;

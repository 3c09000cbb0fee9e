// A key's store data beside its value (key detail) or in a console card's
// popover: Cloudflare's expiration and metadata, S3's object attributes and
// response headers, Redis's type, memory usage and expiry.
import { useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { dateTimeText, sizeText, untilText } from "./format";
import { useNow } from "./use-now";
import type { CloudflareData, KvInput, RedisData, S3Data } from "./values";

// `field` names the field for tests and styles in every language; `title` is its shown text.
function Field({ field, title, aside, children }: { field: string; title: string; aside?: ReactNode; children: ReactNode }): ReactNode {
  return (
    <div className="kv-field" data-field={field}>
      <div className="kv-field-title"><span>{title}</span>{aside ? <span className="kv-field-aside">{aside}</span> : null}</div>
      {children}
    </div>
  );
}

function Until({ at }: { at: number }): ReactNode {
  const { relativeTimeUtil } = useTranslation();
  const now = useNow(1000);
  return <span data-testid="kv-until">{untilText(at - now, relativeTimeUtil)}</span>;
}

function Expiration({ at }: { at: number | null }): ReactNode {
  const { t } = useTranslation();
  return (
    <Field field="Expiration" title={t("expiration")} aside={at === null ? null : <Until at={at} />}>
      <div className="kv-field-value selectable">{at === null ? t("noExpiration") : dateTimeText(at)}</div>
    </Field>
  );
}

export function CloudflareDataView({ data }: { data: CloudflareData }): ReactNode {
  const { t } = useTranslation();
  const metadata = data.metadata === null || data.metadata === undefined ? null : JSON.stringify(data.metadata, null, 2);
  return (
    <>
      <Expiration at={data.expiration === null ? null : data.expiration * 1000} />
      <Field field="Metadata" title={t("metadata")}>
        {metadata === null ? <div className="kv-field-note">{t("none")}</div> : <pre className="kv-field-pre selectable">{metadata}</pre>}
      </Field>
    </>
  );
}

export function S3DataView({ data }: { data: S3Data }): ReactNode {
  const { t } = useTranslation();
  const metadata = Object.entries(data.metadata ?? {});
  return (
    <>
      <Field field="Content Type" title={t("contentType")}><input className="form-input" readOnly value={data.content_type ?? ""} aria-label={t("contentType")} /></Field>
      <Field field="Content Length" title={t("contentLength")}><div className="kv-field-value">{sizeText(data.content_length ?? 0)}</div></Field>
      <Field field="Metadata" title={t("metadata")}>
        {metadata.length === 0 ? <div className="kv-field-note">{t("empty")}</div> : metadata.map(([name, value]) => (
          <div key={name} className="kv-pair">
            <input className="form-input" readOnly value={name} aria-label={t("name")} />
            <input className="form-input" readOnly value={value} aria-label={t("value")} />
          </div>
        ))}
      </Field>
      <Field field="Raw Response" title={t("rawResponse")}>
        <pre className="kv-field-pre selectable">{Object.entries(data.raw ?? {}).map(([name, value]) => `${name}:${value ?? ""}`).join("\n")}</pre>
      </Field>
    </>
  );
}

export function RedisDataView({ data }: { data: RedisData }): ReactNode {
  const { t } = useTranslation();
  // The moment of expiry is taken once, when the data arrived.
  const [expires] = useState(() => (data.ttl === null || data.ttl === undefined ? null : Date.now() + data.ttl * 1000));
  return (
    <>
      <Field field="Type" title={t("type")}><input className="form-input" readOnly value={data.type} aria-label={t("type")} /></Field>
      <Field field="Memory Usage" title={t("memoryUsage")}><div className="kv-field-value">{sizeText(data.memory_usage)}</div></Field>
      <Expiration at={expires} />
    </>
  );
}

export function StoreDataView({ input }: { input: KvInput }): ReactNode {
  return (
    <div className="kv-store-data" data-testid="kv-store-data">
      {input.cloudflare ? <CloudflareDataView data={input.cloudflare} /> : null}
      {input.s3 ? <S3DataView data={input.s3} /> : null}
      {input.redis ? <RedisDataView data={input.redis} /> : null}
    </div>
  );
}

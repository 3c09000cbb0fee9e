// The form of one connection: up to four tabs (General, Security, Proxy,
// Initial SQL), a banner for kinds in beta or development, and the rows of
// the connection's kind. It edits a copy; the footer stores it.
import { useState, type ReactNode } from "react";
import { app, platform } from "../../shell";
import { useTranslation, type TextKey } from "../../shared/i18n/translation";
import { showContextMenu } from "../../shared/ui/context-menu";
import { openUrl } from "../../shared/ui/clipboard";
import { httpAuth, sshAuth, sshProxy, type ConnectionItem, type Options, type Path, type SshAuthType } from "../kinds/rows/connection-options";
import { valueAt, withValue } from "./edit";
import { CheckboxRow, FileButton, HostPortRow, Note, PathRow, Row, SecretRow, SelectField, Switch, TextRow } from "./fields";
import { mysqlWireKinds, postgresWireKinds, prestoWireKinds, redisWireKinds } from "../kinds/families";
import { kindModule } from "../kinds/modules";
import type { FormContext } from "../kinds/rows/form-kit";
import { bannerOf, defaultPort, kindOf, kindTraits, SECURE_READONLY, SSH_DEFAULT_PORT } from "./kinds";
import { useFormTexts } from "../kinds/rows/form-texts";

export type Tab = "General" | "Security" | "Proxy" | "initialSQL";

type Ctx = FormContext;

const PG_MODES = ["Disabled", "Allow", "Preferred", "Required", "VerifyCa", "VerifyFull"] as const;
const MY_MODES = ["Disabled", "Required", "RequiredVerify"] as const;
const isHttps = (c: Ctx) => c.o.protocol === "https";

function hostPort(c: Ctx): ReactNode {
  return (
    <HostPortRow key="host" host={c.o.host} port={c.o.port} defaultPort={defaultPort(c.kind, isHttps(c))} hostNullable={kindTraits[c.kind].hostNullable}
      onHost={(v) => c.set(["host"], v)} onPort={(v) => c.set(["port"], v)} />
  );
}

const text = (c: Ctx, label: string, path: Path, extra: { placeholder?: string; nullable?: boolean; title?: string } = {}) => (
  <TextRow key={path.join(".")} label={label} value={c.get(path) as string | null} onChange={(v) => c.set(path, v)} {...extra} />
);
const secret = (c: Ctx, label: string, path: Path, nullable = false) => (
  <SecretRow key={path.join(".")} label={label} value={c.get(path) as string | null} nullable={nullable} onChange={(v) => c.set(path, v)} />
);
const path = (c: Ctx, opts: { label?: string; directory?: boolean; placeholder?: string; at?: Path } = {}) => (
  <PathRow key="path" label={opts.label ?? c.t("database")} value={c.get(opts.at ?? ["path"])} directory={opts.directory}
    placeholder={opts.placeholder} onChange={(v) => c.set(opts.at ?? ["path"], v)} />
);
const protocolSwitch = (c: Ctx) => (
  <Row key="protocol" label={c.t("protocol")}>
    <Switch label={c.t("protocol")} first="HTTP" second="HTTPS" value={c.o.protocol !== "https"} onChange={(http) => c.set(["protocol"], http ? "http" : "https")} />
  </Row>
);
const accountPlaceholder = (c: Ctx) => `Cloudflare ${c.t("account")} ID`;

// The builders and fields a kind module's General rows are made of.
const rowKit = { text, secret, path, hostPort, protocolSwitch, accountPlaceholder, openUrl, Row, Note, Switch, SelectField, FileButton, CheckboxRow };

function general(c: Ctx, nameRow: ReactNode): ReactNode[] {
  const rows: ReactNode[] = [nameRow];
  kindModule(c.kind).form.rows({ ...rowKit, rows, c, t: c.t, ft: c.ft });
  return rows;
}

function certificates(c: Ctx, base: Path): ReactNode {
  const { t } = c;
  return (
    <Row key="cert" label={t("cert")}>
      <div className="file-buttons">
        <FileButton name={t("cert")} value={c.get([...base, "cert"])} onChange={(v) => c.set([...base, "cert"], v)} />
        <FileButton name={t("key")} value={c.get([...base, "key"])} onChange={(v) => c.set([...base, "key"], v)} />
        <FileButton name={t("ca")} value={c.get([...base, "ca"])} onChange={(v) => c.set([...base, "ca"], v)} />
      </div>
    </Row>
  );
}

function security(c: Ctx): ReactNode[] | null {
  const { t, ft, kind } = c;
  if (!kindTraits[kind].securityTab) return null;
  const readonly = c.o.readonly === true;
  const tursoLocal = kind === "Turso" && c.get(["database", "type"]) === "libsql";
  const secure = SECURE_READONLY.has(kind) || tursoLocal;
  const rows: ReactNode[] = [
    <Row key="mode" label={t("mode")}>
      <Switch label={t("mode")} first={t("readOnly")} second={t("readWrite")} value={readonly} onChange={(v) => c.set(["readonly"], v)} />
      {readonly && !secure ? <Note warning>{t("readOnlyWarning")}</Note> : null}
    </Row>,
  ];
  if (postgresWireKinds.includes(kind) || mysqlWireKinds.includes(kind)) {
    const modes = postgresWireKinds.includes(kind) ? PG_MODES : MY_MODES;
    const mode = String(c.get(["tls", "mode"]) ?? "Disabled");
    rows.push(
      <Row key="ssl" label={t("sslMode")}>
        <SelectField label={t("sslMode")} value={mode} options={modes.map((m) => ({ value: m, label: m }))} onChange={(v) => c.set(["tls", "mode"], v)} />
      </Row>);
    // Material picked before stays and is still sent when the mode is Disabled.
    if (mode !== "Disabled") rows.push(certificates(c, ["tls", "config"]));
  }
  const trustOption = kindTraits[kind].certTrustOption;
  if (trustOption) {
    const allow = c.o[trustOption] === true;
    rows.push(
      <Row key="trust" label={t("cert")}>
        <Switch label={t("cert")} first={t("allowInvalidCerts")} second={t("system")} value={allow} onChange={(v) => c.set([trustOption], v)} />
        {allow ? <Note warning>{t("certWarning")}</Note> : null}
      </Row>);
  }
  if (prestoWireKinds.includes(kind)) {
    const type = String(c.get(["auth", "type"]) ?? "none") as "none" | "password" | "jwt";
    rows.push(
      <Row key="auth" label={t("auth")}>
        <SelectField label={t("auth")} value={type} options={[{ value: "none", label: ft("none") }, { value: "password", label: t("password") }, { value: "jwt", label: "JWT" }]}
          onChange={(v) => c.set(["auth"], httpAuth(v))} />
      </Row>);
    if (type === "password") rows.push(secret(c, t("password"), ["auth", "options", "password"]));
    if (type === "jwt") rows.push(secret(c, ft("jwtToken"), ["auth", "options", "token"]));
  }
  if (kind === "Cloudflare D1") {
    rows.push(text(c, ft("apiOrigin"), ["api_origin"], { placeholder: "https://api.cloudflare.com", nullable: true, title: t("d1ProxyMsg") }));
  }
  if (redisWireKinds.includes(kind)) {
    const enabled = c.get(["tls", "enabled"]) === true;
    const insecure = c.get(["tls", "insecure"]) === true;
    rows.push(
      <Row key="tls" label={ft("tls")}>
        <Switch label={ft("tls")} first={t("on")} second={t("off")} value={enabled} onChange={(v) => c.set(["tls", "enabled"], v)} />
      </Row>);
    if (enabled) {
      rows.push(
        <Row key="hostname" label={ft("hostname")}>
          <Switch label={ft("hostname")} first={ft("disableHostnameVerification")} second={ft("enableHostnameVerification")} value={insecure}
            onChange={(v) => c.set(["tls", "insecure"], v)} />
          {insecure ? <Note warning>{t("disableHostnameVerificationWarning")}</Note> : null}
        </Row>,
        certificates(c, ["tls", "config"]));
    }
  }
  return rows;
}

function agentPlaceholder(): string {
  const kind = platform();
  if (kind === "windows") return "\\\\.\\pipe\\openssh-ssh-agent";
  return kind === "macos" ? "/Users/user/.ssh/agent.sock" : "/home/user/.ssh/agent.sock";
}

async function onePasswordEndpoint(): Promise<string> {
  const kind = platform();
  if (kind === "windows") return "\\\\.\\pipe\\openssh-ssh-agent";
  const home = (await app.homeDir()).replace(/\/$/, "");
  return kind === "macos" ? `${home}/Library/Group Containers/2BUA8C4S2C.com.1password/t/agent.sock` : `${home}/.1password/agent.sock`;
}

function proxy(c: Ctx): ReactNode[] | null {
  const { t, ft, kind } = c;
  if (kind === "SQLite") {
    return [<div key="sqlite" className="form-panel"><strong>{t("sqliteOnServer")}</strong><p>{t("sqliteOnServerMsg")}</p></div>];
  }
  if (!kindTraits[kind].sshProxy) return null;
  const on = c.o.proxy !== null && c.o.proxy !== undefined;
  const rows: ReactNode[] = [
    <Row key="proxy" label={t("proxy")}>
      <Switch label={t("proxy")} first={t("proxyDisabled")} second={ft("ssh")} value={!on} onChange={(off) => c.set(["proxy"], off ? null : sshProxy())} />
    </Row>,
  ];
  if (!on) return rows;
  const base = ["proxy", "options"];
  const auth = String(c.get([...base, "auth", "type"]) ?? "key") as SshAuthType;
  rows.push(
    <HostPortRow key="ssh-host" host={c.get([...base, "host"])} port={c.get([...base, "port"])} defaultPort={SSH_DEFAULT_PORT} hostNullable={false} placeholder=""
      onHost={(v) => c.set([...base, "host"], v ?? "")} onPort={(v) => c.set([...base, "port"], v)} />,
    text(c, t("user"), [...base, "user"]),
    <Row key="ssh-auth" label={t("auth")}>
      <SelectField<SshAuthType> label={t("auth")} value={auth} onChange={(v) => c.set([...base, "auth"], sshAuth(v))}
        options={[{ value: "key", label: t("key") }, { value: "password", label: t("password") }, { value: "agent", label: ft("sshAgent") }]} />
    </Row>);
  const a = [...base, "auth", "options"];
  if (auth === "password") rows.push(secret(c, t("password"), [...a, "password"]));
  if (auth === "key") {
    rows.push(
      <Row key="ssh-key" label={t("privateKey")}>
        <FileButton name={t("importPrivateKey")} setName={t("privateKey")} value={c.get([...a, "key"])} onChange={(v) => c.set([...a, "key"], v)} cleared="" />
      </Row>,
      secret(c, t("password"), [...a, "password"], true));
  }
  if (auth === "agent") {
    rows.push(
      <Row key="agent" label={ft("sshAgent")}>
        <div className="path-field">
          <textarea className="form-input" aria-label={ft("sshAgent")} rows={2} placeholder={agentPlaceholder()} value={String(c.get([...a, "agent_endpoint"]) ?? "")}
            onChange={(e) => c.set([...a, "agent_endpoint"], e.target.value === "" ? null : e.target.value)} />
          <button type="button" className="button" title={t("showSuggestions")} aria-label={t("showSuggestions")}
            onClick={() => showContextMenu([{ label: "1Password", onClick: () => void onePasswordEndpoint().then((v) => c.set([...a, "agent_endpoint"], v), () => undefined) }])}>▾</button>
        </div>
        {platform() !== "windows" ? <Note>{ft("sshAgentDefault")}</Note> : null}
      </Row>);
  }
  return rows;
}

function initialSql(c: Ctx): ReactNode[] | null {
  const example = kindTraits[c.kind].initialExample;
  if (!example) return null;
  return [
    <textarea key="initial" className="form-input font-mono initial-sql" aria-label={c.t("initialSQL")} rows={8} spellCheck={false}
      placeholder={`-- Example\n${example}`} value={typeof c.o.initial === "string" ? c.o.initial : ""}
      onChange={(e) => c.set(["initial"], e.target.value === "" ? null : e.target.value)} />,
    <Note key="desc">{c.t("initialSQLDesc")}</Note>,
    c.kind === "Turso" ? <Note key="turso">{c.t("tursoNotSupportedInitialSQL")}</Note> : null,
  ];
}

const TAB_LABELS: Record<Tab, TextKey> = { General: "general", Security: "security", Proxy: "proxy", initialSQL: "initialSQL" };

export function ConnectionForm({ item, onChange }: { item: ConnectionItem; onChange: (next: ConnectionItem) => void }): ReactNode {
  const { t } = useTranslation();
  const ft = useFormTexts();
  const [tab, setTab] = useState<Tab>("General");
  const kind = kindOf(item.config.type);
  if (!kind) return <div className="form-panel">{item.config.type}</div>;
  const o = (item.config.options ?? {}) as Options;
  const c: Ctx = {
    item, kind, o, t, ft,
    get: (p) => valueAt(item, p),
    set: (p, v) => onChange(withValue(item, p, v)),
  };
  const nameRow = <TextRow key="name" label={t("name")} value={item.name} onChange={(v) => onChange({ ...item, name: v ?? "" })} />;
  const panels: Partial<Record<Tab, ReactNode[] | null>> = {
    General: general(c, nameRow),
    Security: security(c),
    Proxy: proxy(c),
    initialSQL: initialSql(c),
  };
  const tabs = (Object.keys(TAB_LABELS) as Tab[]).filter((k) => panels[k]);
  const shown = tabs.includes(tab) ? tab : "General";
  const banner = bannerOf(kind, String(valueAt(item, ["database", "type"]) ?? ""));
  return (
    <div className="connection-form" data-kind={kind}>
      <div className="form-tabs" role="tablist">
        {tabs.map((k) => (
          <button key={k} type="button" role="tab" aria-selected={k === shown} className={k === shown ? "form-tab on" : "form-tab"} onClick={() => setTab(k)}>
            {t(TAB_LABELS[k])}
          </button>
        ))}
      </div>
      {banner ? <div className={`form-banner ${banner}`}>{banner === "beta" ? `⚠️ ${t("betaMessage")}` : `🚨 ${t("devMessage")}`}</div> : null}
      <div className="form-panel" role="tabpanel" data-tab={shown}>{panels[shown]}</div>
    </div>
  );
}

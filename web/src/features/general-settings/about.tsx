// The General tab's About section: the update row, the vendor's pages and the version.
import { useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "../../shared/i18n/translation";
import { app, opener } from "../../shell";
import { restart, updateErrorText, useUpdate } from "./use-update";
import { BUILD_DATE, VENDOR_LINKS } from "./vendor-links";

function UpdateRow(): ReactNode {
  const { t } = useTranslation();
  const { state, check, install } = useUpdate();
  let content: ReactNode = null;
  switch (state.kind) {
    case "restart": content = <button type="button" className="button primary" onClick={restart}>{t("restart")}</button>; break;
    case "checking": content = <><span className="spinner" />{t("checkingForUpdates")}</>; break;
    case "latest": content = t("latestVersion"); break;
    case "error":
      content = <><span className="error-text selectable" role="alert">{updateErrorText(state.text)}</span><button type="button" className="button" onClick={check}>{t("refresh")}</button></>;
      break;
    case "available":
      content = (
        <button type="button" className="button primary" disabled={state.installing} onClick={install}>
          {state.installing ? <span className="spinner" /> : null}{t("installNow")}
        </button>
      );
      break;
  }
  return (
    <div className="row">
      <span className="row-label">{t("update")}</span>
      <div className="row-controls" data-testid="update-row">{content}</div>
    </div>
  );
}

const LINKS = [
  ["whatsnew", VENDOR_LINKS.whatsnew],
  ["bugAndFeature", VENDOR_LINKS.bugAndFeature],
  ["GitHub", VENDOR_LINKS.github],
  ["followVelmorine", VENDOR_LINKS.followVelmorine],
  ["privacyPolicy", VENDOR_LINKS.privacyPolicy],
] as const;

export function About(): ReactNode {
  const { t } = useTranslation();
  const [version, setVersion] = useState("");
  useEffect(() => { app.version().then(setVersion, () => undefined); }, []);
  return (
    <section>
      <div className="section-title">{t("about")}</div>
      <UpdateRow />
      <div className="settings-links">
        {LINKS.map(([label, url]) => (
          <button key={label} type="button" className="settings-link" onClick={() => void opener.openUrl(url).catch(() => undefined)}>
            {label === "GitHub" ? label : t(label)}
          </button>
        ))}
      </div>
      <div className="settings-version" data-testid="app-version">Velmorine v{version} <span className="settings-muted">{BUILD_DATE}</span></div>
    </section>
  );
}

// The settings window's Keyboard Shortcuts tab: a read-only reference.
import { Fragment, type ReactNode } from "react";
import { useTranslation, type Translation } from "../../shared/i18n/translation";
import { platform } from "../../shell";
import { keyCap, SHORTCUTS, type ActionName } from "./shortcut-table";

const actionText = (t: Translation["t"], action: ActionName) => (typeof action === "string" ? t(action) : `${t(action.prefix)} - ${t(action.key)}`);

export function ShortcutsTab(): ReactNode {
  const { t } = useTranslation();
  const mac = platform() === "macos";
  return (
    <>
      {SHORTCUTS.map((section) => (
        <section key={section.sections.join()} data-testid="shortcut-section">
          <div className="section-title">{section.sections.map((key) => t(key)).join(" / ")}</div>
          {section.shortcuts.map((shortcut, index) => (
            <div key={index} className="row">
              <span className="row-label">{shortcut.actions.map((a) => actionText(t, a)).join(" / ")}</span>
              <span className="row-controls">
                {shortcut.keys.map((keys, i) => (
                  <Fragment key={i}>
                    {i > 0 ? <span className="shortcut-slash">/</span> : null}
                    {keys.map((key, k) => <kbd key={k} className="shortcut-cap">{keyCap(key, mac)}</kbd>)}
                  </Fragment>
                ))}
              </span>
            </div>
          ))}
        </section>
      ))}
    </>
  );
}

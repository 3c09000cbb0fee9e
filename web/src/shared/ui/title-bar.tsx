// TitleBar: the window frame drawn by the page, a drag region carrying the title.
import { useEffect, useState, type ReactNode } from "react";
import iconUrl from "../../assets/icon.svg";
import { currentWindow, platform } from "../../shell";
import { getMacosTitlebarHeight } from "../commands";
import { useTranslation } from "../i18n/translation";
import { localSettings } from "../settings/local-storage";
import { PageRecoveredNotice } from "./page-recovered";

export interface TitleBarProps {
  title: string;
  /** Shown after " — " without the semibold weight (the database window's connection name). */
  suffix?: string;
  /** The title is a name (a table's, a saved query's), not a text of the interface. */
  titleIsName?: boolean;
  semibold?: boolean;
  minimizable?: boolean;
  maximizable?: boolean;
  /** The page's own buttons, before the window buttons. */
  children?: ReactNode;
}

/** Each page also makes its title the window's title. */
function useWindowTitle(title: string): void {
  useEffect(() => {
    document.title = title;
    void currentWindow.setTitle(title).catch(() => undefined);
  }, [title]);
}

/** The maximised state, re-read 100 ms after the last resize. */
function useMaximized(enabled: boolean): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!enabled) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const read = () => void currentWindow.isMaximized().then(setMaximized, () => undefined);
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(read, 100);
    };
    read();
    window.addEventListener("resize", onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("resize", onResize);
    };
  }, [enabled]);
  return maximized;
}

function useMacosHeight(enabled: boolean): number {
  const [height, setHeight] = useState(() => localSettings.macosTitlebarHeight());
  useEffect(() => {
    if (!enabled) return;
    // Only a successful answer replaces the remembered height.
    getMacosTitlebarHeight().then((h) => {
      if (typeof h === "number" && Number.isFinite(h)) {
        localSettings.write("macos-titlebar-height", String(Math.round(h)));
        setHeight(localSettings.macosTitlebarHeight());
      }
    }, () => undefined);
  }, [enabled]);
  return height;
}

const LinuxGlyph = ({ d }: { d: string }) => (
  <svg width="10" height="10" viewBox="0 0 10 10" fill="none" stroke="currentColor" strokeWidth="1.2" aria-hidden="true"><path d={d} /></svg>
);

export function TitleBar({ title, suffix, titleIsName = false, semibold = true, minimizable = true, maximizable = true, children }: TitleBarProps): ReactNode {
  const { t } = useTranslation();
  const kind = platform();
  useWindowTitle(suffix ? `${title} — ${suffix}` : title);
  const maximized = useMaximized(maximizable && kind !== "macos");
  const macHeight = useMacosHeight(kind === "macos");
  const height = kind === "windows" ? 29 : kind === "macos" ? macHeight : 32;

  const minimize = () => void currentWindow.minimize().catch(() => undefined);
  const toggle = () => void currentWindow.toggleMaximize().catch(() => undefined);
  const close = () => void currentWindow.close().catch(() => undefined);

  let windowButtons: ReactNode = null;
  if (kind === "windows") {
    windowButtons = (
      <>
        {minimizable ? <button className="titlebar-windows-button" aria-label={t("minimize")} onClick={minimize}>{"\uE921"}</button> : null}
        {maximizable ? <button className="titlebar-windows-button" aria-label={maximized ? t("restore") : t("maximize")} onClick={toggle}>{maximized ? "\uE923" : "\uE922"}</button> : null}
        <button className="titlebar-windows-button close" aria-label={t("close")} onClick={close}>{"\uE8BB"}</button>
      </>
    );
  } else if (kind === "linux") {
    windowButtons = (
      <>
        {minimizable ? <button className="titlebar-linux-button" aria-label={t("minimize")} onClick={minimize}><LinuxGlyph d="M1 5h8" /></button> : null}
        {maximizable ? (
          <button className="titlebar-linux-button" aria-label={maximized ? t("restore") : t("maximize")} onClick={toggle}>
            <LinuxGlyph d={maximized ? "M3 1h6v6M1 3h6v6H1z" : "M1 1h8v8H1z"} />
          </button>
        ) : null}
        <button className="titlebar-linux-button" aria-label={t("close")} onClick={close}><LinuxGlyph d="M1 1l8 8M9 1L1 9" /></button>
      </>
    );
  }

  return (
    <>
      <header className="titlebar" style={{ height }} data-drag-region="">
        <div className="titlebar-left" data-drag-region="deep">
          {kind === "macos" ? null : <img className="titlebar-icon" src={iconUrl} alt="" draggable={false} />}
        </div>
        <div className={semibold ? "titlebar-title semibold" : "titlebar-title"} data-testid="window-title">
          {titleIsName ? <span translate="no">{title}</span> : title}
          {suffix ? <span style={{ fontWeight: 400 }}>{" — "}<span translate="no">{suffix}</span></span> : null}
        </div>
        <div className="titlebar-right" style={kind === "macos" ? { paddingRight: 16 } : undefined}>
          {children ? <div className="titlebar-page-buttons">{children}</div> : null}
          {windowButtons}
        </div>
      </header>
      <PageRecoveredNotice top={height} />
    </>
  );
}

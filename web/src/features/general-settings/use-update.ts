// The About section's update row: restart after an install in this run, else
// ask the updater, install on request, and say so.
import { useCallback, useEffect, useState } from "react";
import { getWaitAppRestart, isPortable, setAppUpdateAvailable, setWaitAppRestart } from "../../shared/commands";
import { errorText } from "../../shared/ipc";
import { t, tf } from "../../shared/i18n/translation";
import { showMessageBox } from "../../shared/ui/message-box";
import { app, updater } from "../../shell";
import { VENDOR_LINKS } from "./vendor-links";

export type UpdateState =
  | { kind: "unknown" }
  | { kind: "restart" }
  | { kind: "checking" }
  | { kind: "latest" }
  // The failure as the updater gave it: put in the window's language when
  // drawn, so a later change of language reaches it too.
  | { kind: "error"; text: string }
  | { kind: "available"; version: string | null; installing: boolean };

const UNREACHABLE = "update server unreachable: ";

/** The updater's failure in the window's language; the system's own reason stays as the system gives it. */
export function updateErrorText(error: unknown): string {
  const text = errorText(error);
  return text.startsWith(UNREACHABLE) ? tf("updateServerUnreachable", text.slice(UNREACHABLE.length)) : text;
}

const restart = () => void app.restart().catch(() => undefined);

export function useUpdate(): { state: UpdateState; check: () => void; install: () => void } {
  const [state, setState] = useState<UpdateState>({ kind: "unknown" });

  const check = useCallback(() => {
    setState({ kind: "checking" });
    updater.check().then(
      (info) => {
        const available = Boolean(info?.available);
        void setAppUpdateAvailable(available).catch(() => undefined);
        setState(available ? { kind: "available", version: info.version, installing: false } : { kind: "latest" });
      },
      (error) => setState({ kind: "error", text: errorText(error) }),
    );
  }, []);

  useEffect(() => {
    getWaitAppRestart().then((waiting) => (waiting ? setState({ kind: "restart" }) : check()), () => check());
  }, [check]);

  const install = () => {
    if (state.kind !== "available") return;
    const { version } = state;
    void (async () => {
      if (await isPortable().catch(() => false)) {
        showMessageBox(t("installUpdate"), t("portableUpdateMessage"), "warning", { label: t("download"), primary: true, onClick: VENDOR_LINKS.portableDownload });
        return;
      }
      setState({ kind: "available", version, installing: true });
      try {
        await updater.downloadAndInstall();
        await setWaitAppRestart().catch(() => undefined);
        setState({ kind: "restart" });
        showMessageBox(tf("newVersionInstalled", version ?? ""), t("restartMessage"), "success", { label: t("restart"), primary: true, onClick: restart });
      } catch (error) {
        setState({ kind: "error", text: errorText(error) });
      }
    })();
  };

  return { state, check, install };
}

export { restart };

// The image button's popover: colour scheme and scale, the resulting size,
// Export (to a file chosen in the save dialog, then revealed) and Copy (to
// the clipboard as image/png). A pressed button shows a check mark for 1.5 s,
// during which it does nothing.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { parentOf, useDismiss } from "../../shared/ui/use-dismiss";
import { dialog } from "../../shell";
import { t } from "../../shared/i18n/translation";
import { errorText } from "../../shared/ipc";
import { writeFileAndReveal } from "../../shared/ui/files";
import { showMessageBox } from "../../shared/ui/message-box-state";
import { imageSize, type DiagramEdge, type DiagramNode } from "./diagram";
import { IMAGE_SCALES, renderErImage, type ImageScheme } from "./er-image";

export interface ImageExportProps {
  nodes: readonly DiagramNode[];
  edges: readonly DiagramEdge[];
  /** The save dialog's default file name, without the extension. */
  fileName: string;
  /** Puts PNG bytes on the clipboard; the browser's clipboard by default. */
  writeImage?: (png: Uint8Array) => Promise<unknown>;
  onClose: () => void;
}

const browserClipboard = (png: Uint8Array) =>
  navigator.clipboard.write([new ClipboardItem({ "image/png": new Blob([png as Uint8Array<ArrayBuffer>], { type: "image/png" }) })]);

export function ImageExport({ nodes, edges, fileName, writeImage = browserClipboard, onClose }: ImageExportProps): ReactNode {
  const box = useRef<HTMLDivElement>(null);
  const closing = useRef(onClose);
  closing.current = onClose;
  useDismiss(useMemo(() => parentOf(box), []), true, useCallback(() => closing.current(), []));
  const [scheme, setScheme] = useState<ImageScheme>("light");
  const [scale, setScale] = useState(2);
  const [done, setDone] = useState<"export" | "copy" | null>(null);
  const exportButton = useRef<HTMLButtonElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => {
    exportButton.current?.focus();
    return () => clearTimeout(timer.current);
  }, []);
  const size = imageSize(nodes, scale);
  const succeeded = (which: "export" | "copy") => {
    setDone(which);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setDone(null), 1500);
  };
  const render = () => renderErImage(nodes, edges, { scheme, scale });
  const failed = (error: unknown) => showMessageBox(t("error"), errorText(error), "error");

  async function exportFile(): Promise<void> {
    if (done === "export") return;
    let path: string | null;
    try {
      path = await dialog.save({ defaultPath: `${fileName}.png`, filters: [{ name: "PNG", extensions: ["png"] }] });
    } catch (error) {
      failed(error);
      return;
    }
    if (path === null) return;
    let png: Uint8Array;
    try {
      png = await render();
    } catch (error) {
      failed(error);
      return;
    }
    if (await writeFileAndReveal(path, png)) succeeded("export");
  }

  async function copy(): Promise<void> {
    if (done === "copy") return;
    try {
      await writeImage(await render());
      succeeded("copy");
    } catch (error) {
      failed(error);
    }
  }

  return (
    <div className="sm-popover" data-popover ref={box} data-testid="image-export">
      <div className="sm-popover-row">
        <span>{t("color")}</span>
        {(["light", "dark"] as const).map((s) => (
          <button type="button" key={s} className={scheme === s ? "button active" : "button"} aria-pressed={scheme === s} onClick={() => setScheme(s)}>
            {s === "light" ? t("light") : t("dark")}
          </button>
        ))}
      </div>
      <div className="sm-popover-row">
        <span>{t("size")}</span>
        {IMAGE_SCALES.map((s) => (
          <button type="button" key={s} className={scale === s ? "button active" : "button"} aria-pressed={scale === s} onClick={() => setScale(s)}>{s}×</button>
        ))}
      </div>
      <div className="sm-popover-size" data-testid="image-size">{size.width} × {size.height} px</div>
      <div className="sm-popover-row">
        <button type="button" ref={exportButton} className="button primary" data-testid="image-export-file" onClick={() => void exportFile()}>
          {done === "export" ? "✓" : t("export")}
        </button>
        <button type="button" className="button" data-testid="image-export-copy" title={t("copy")} onClick={() => void copy()}>
          {done === "copy" ? "✓" : t("copy")}
        </button>
      </div>
    </div>
  );
}

// What every page does before its entry module runs, and how it renders.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { StrictMode, useEffect, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { currentWindow, platform, setZoom } from "../shell";
import { offerSettleToShell } from "./pending-stores";
import { localSettings } from "./settings/local-storage";
import { installDragRegions } from "./ui/drag-region";
import { MessageBoxHost } from "./ui/message-box";
import { TooltipProvider } from "./ui/tooltip";

const SELECTABLE = ".selectable, input, textarea, [contenteditable]:not([contenteditable='false'])";

/** Zoom, the web view's own menus and drops off, the Linux border. The window shows once the page has rendered. */
export function startPage(): void {
  const zoom = localSettings.zoom();
  if (zoom !== 100) void setZoom(zoom / 100).catch(() => undefined);

  // Selectable text keeps the web view's copy menu; everything else gets none.
  window.addEventListener("contextmenu", (e) => {
    if (e.target instanceof Element && e.target.closest(SELECTABLE)) return;
    e.preventDefault();
  });
  // A file dropped on the window must not navigate the web view away.
  window.addEventListener("dragover", (e) => e.preventDefault());
  window.addEventListener("drop", (e) => e.preventDefault());

  const kind = platform();
  if (kind === "windows") {
    window.addEventListener("keydown", (e) => {
      if (e.key === "F5") e.preventDefault();
    });
  }
  if (kind === "linux") document.body.classList.add("linux-decoration-border");
  installDragRegions();
  offerSettleToShell();
}

// Failed fetches are never retried and nothing refetches on focus or reconnect.
export const queryClient = new QueryClient({
  defaultOptions: {
    queries: { retry: false, refetchOnWindowFocus: false, refetchOnReconnect: false },
    mutations: { retry: false },
  },
});

/**
 * Shows the hidden window after the first commit of the page's tree, so the
 * first frame the user sees is the page and not an empty window. An effect,
 * not an animation frame: a hidden web view draws no frames.
 */
function ShowWindowOnce(): null {
  useEffect(() => {
    void currentWindow.show().catch(() => undefined);
  }, []);
  return null;
}

export function render(page: ReactNode, extra?: ReactNode): void {
  const root = document.getElementById("root");
  if (!root) throw new Error("The page has no #root element");
  createRoot(root).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <TooltipProvider delayDuration={1200}>
          {page}
          <MessageBoxHost />
          {extra}
          <ShowWindowOnce />
        </TooltipProvider>
      </QueryClientProvider>
    </StrictMode>,
  );
}

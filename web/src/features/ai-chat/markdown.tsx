// An answer's text as Markdown. Model output is outside input: raw HTML is
// dropped, remote images are shown as links and never loaded (an image URL
// would carry data out the moment it is fetched), and links open only through
// the shell's opener in the system browser. The text is cut into top-level
// blocks so streaming redraws only the block that grows.
import { memo, type ReactNode } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import { opener } from "../../shell";

const OPENABLE = /^(https?:|mailto:)/i;

function openLink(href: string | undefined): void {
  if (href && OPENABLE.test(href)) void opener.openUrl(href).catch(() => undefined);
}

const components: Components = {
  a: ({ href, children }) => (
    <button type="button" className="md-link" title={href} onClick={() => openLink(href)}>{children}</button>
  ),
  img: ({ src, alt }) => {
    const address = typeof src === "string" ? src : "";
    return <button type="button" className="md-link md-image" title={address} onClick={() => openLink(address)}>{alt || address}</button>;
  },
  input: () => null, // task-list checkboxes are not drawn
  pre: ({ children }) => <pre className="md-pre">{children}</pre>,
  code: ({ className, children }) => <code className={className?.includes("language-sql") ? "md-code md-sql" : "md-code"}>{children}</code>,
  table: ({ children }) => <div className="md-table"><table>{children}</table></div>,
};

const Block = memo(function Block({ text }: { text: string }): ReactNode {
  return <ReactMarkdown remarkPlugins={[remarkGfm]} skipHtml components={components}>{text}</ReactMarkdown>;
});

/** Top-level blocks: split at blank lines outside fenced code. */
export function markdownBlocks(text: string): string[] {
  const blocks: string[] = [];
  let current: string[] = [];
  let fence: string | null = null;
  for (const line of text.split("\n")) {
    const marker = /^\s*(```+|~~~+)/.exec(line)?.[1];
    if (marker) fence = fence === null ? marker[0]! : marker.startsWith(fence) ? null : fence;
    if (line.trim() === "" && fence === null && current.length > 0) {
      blocks.push(current.join("\n"));
      current = [];
      continue;
    }
    current.push(line);
  }
  if (current.length > 0) blocks.push(current.join("\n"));
  return blocks;
}

export function Markdown({ text }: { text: string }): ReactNode {
  return <div className="md selectable">{markdownBlocks(text).map((b, i) => <Block key={i} text={b} />)}</div>;
}

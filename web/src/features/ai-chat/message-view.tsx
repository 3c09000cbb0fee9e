// One message of the chat: the user's bubble, or the answer's parts in order.
import { useState, type ReactNode } from "react";
import type { UIMessage } from "ai";
import { useTranslation } from "../../shared/i18n/translation";
import { clipboard } from "../../shell";
import { messageText } from "./chat-rules";
import { Markdown } from "./markdown";
import { ToolCard, type ApprovalAnswer, type ToolPart } from "./tool-card";

function Reasoning({ text, streaming }: { text: string; streaming: boolean }): ReactNode {
  const { t } = useTranslation();
  const [open, setOpen] = useState<boolean | null>(null);
  const shown = open ?? streaming;
  return (
    <div className="chat-reasoning">
      <button type="button" className="chat-reasoning-head" onClick={() => setOpen(!shown)}>
        {streaming ? <><span className="spinner" /> {t("thinkingNow")}</> : t("thinkingDone")}
      </button>
      {shown ? <div className="chat-reasoning-text selectable">{text}</div> : null}
    </div>
  );
}

export function MessageView({ message, onAnswer, onRegenerate, onDelete }: {
  message: UIMessage; onAnswer: ApprovalAnswer; onRegenerate(): void; onDelete(): void;
}): ReactNode {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const copy = () => {
    void clipboard.writeText(messageText(message)).catch(() => undefined);
    setCopied(true);
    setTimeout(() => setCopied(false), 1500);
  };
  const body = message.role === "user"
    ? <div className="chat-user-bubble selectable">{message.parts.find((p) => p.type === "text")?.text ?? ""}</div>
    : message.parts.map((p, i) => {
        if (p.type === "text") return <Markdown key={i} text={p.text} />;
        if (p.type === "reasoning") return <Reasoning key={i} text={p.text} streaming={p.state === "streaming"} />;
        if (p.type.startsWith("tool-")) return <ToolCard key={i} part={p as unknown as ToolPart} onAnswer={onAnswer} />;
        return null;
      });
  return (
    <div className={`chat-message ${message.role}`} data-testid="chat-message" data-role={message.role}>
      {body}
      <div className="chat-message-actions">
        <button type="button" className="icon-button" title={t("copy")} onClick={copy}>{copied ? "✓" : "❐"}</button>
        <button type="button" className="icon-button" title={t("regenerate")} onClick={onRegenerate}>↻</button>
        <button type="button" className="icon-button" title={t("delete")} onClick={onDelete}>✕</button>
      </div>
    </div>
  );
}

// A saved query's text: loaded once per query, stored by the content saver.
import { useEffect, useRef, useState } from "react";
import { QueryCommands } from "../queries/commands";
import { showFailure } from "../../shared/ui/failure";
import { createContentSaver, type ContentSaver } from "./content-saver";

/** `unsaved`: the last store failed and no later one has succeeded. */
export interface QueryContent { content: string | undefined; unsaved: boolean; setContent(text: string): void }

export function useQueryContent(qid: string): QueryContent {
  const [content, setText] = useState<string | undefined>(undefined);
  const [unsaved, setUnsaved] = useState(false);
  const saver = useRef<ContentSaver | null>(null);

  useEffect(() => {
    let live = true;
    setText(undefined);
    setUnsaved(false);
    QueryCommands.queryContent(qid).then((text) => { if (live) setText(text); }, (e) => { if (live) showFailure("error", e); });
    const s = createContentSaver({
      store: (text) => QueryCommands.updateQuery(qid, text),
      onUnsaved: (failed, error) => {
        if (live) setUnsaved(failed);
        if (failed) showFailure("saveFailed", error);
      },
    });
    saver.current = s;
    return () => { live = false; s.flush(); };
  }, [qid]);

  return { content, unsaved, setContent: (text) => { setText(text); saver.current?.edit(text); } };
}

// A saved query's text: loaded once per query, stored by the content saver.
import { useEffect, useRef, useState } from "react";
import { QueryCommands } from "../queries/commands";
import { showFailure } from "../../shared/ui/failure";
import { createContentSaver, type ContentSaver } from "./content-saver";

/**
 * `content`: the text as loaded, then as last typed (read at each render of
 * the tab; typing itself renders nothing here); `unsaved`: the last store
 * failed and no later one has succeeded.
 */
export interface QueryContent { content: string | undefined; unsaved: boolean; setContent(text: string): void }

export function useQueryContent(qid: string): QueryContent {
  const [loaded, setLoaded] = useState<string | undefined>(undefined);
  const typed = useRef<string | undefined>(undefined);
  const [unsaved, setUnsaved] = useState(false);
  const saver = useRef<ContentSaver | null>(null);

  useEffect(() => {
    let live = true;
    typed.current = undefined;
    setLoaded(undefined);
    setUnsaved(false);
    QueryCommands.queryContent(qid).then((text) => { if (live) setLoaded(text); }, (e) => { if (live) showFailure("error", e); });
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

  return {
    content: loaded === undefined ? undefined : typed.current ?? loaded,
    unsaved,
    setContent: (text) => { typed.current = text; saver.current?.edit(text); },
  };
}

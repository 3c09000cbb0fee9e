// A fetch cached by key: fetched again when the key changes (or on reload);
// errors are not retried. While the same key is fetched again the previous
// answer stays; a new key shows nothing until it answers, unless `keep` says
// that the previous answer stands until then. A null key fetches nothing and
// keeps what there is. A `later` fetch leaves after the task that asked for
// it, so that the requests sent in the same render without `later` go first.
import { useEffect, useRef, useState } from "react";

export interface Fetched<T> { data?: T; error?: string; time?: number; loading: boolean; key: string }

export function useFetch<T>(
  key: string | null, fetch: () => Promise<T>, reload: number, errorText: (e: unknown) => string, keep = false, later = false,
): Fetched<T> {
  const [state, setState] = useState<Fetched<T>>({ loading: key !== null, key: key ?? "" });
  const latest = useRef(fetch);
  latest.current = fetch;
  useEffect(() => {
    if (key === null) return;
    let live = true;
    setState((s) => (s.key === key || keep ? { ...s, loading: true, key } : { loading: true, key }));
    const start = () => {
      if (!live) return;
      latest.current().then(
        (data) => { if (live) setState({ data, time: Date.now(), loading: false, key }); },
        (e) => { if (live) setState({ error: errorText(e), time: Date.now(), loading: false, key }); },
      );
    };
    const timer = later ? setTimeout(start, 0) : null;
    if (!later) start();
    return () => { live = false; if (timer !== null) clearTimeout(timer); };
    // errorText is a plain function of the page
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, reload]);
  return state;
}

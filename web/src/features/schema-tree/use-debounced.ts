// A typed text applied after a pause, and at once when it becomes empty.
import { useEffect, useState } from "react";

export function useDebouncedText(text: string, delay: number): string {
  const [applied, setApplied] = useState(text);
  useEffect(() => {
    if (text === "") { setApplied(""); return; }
    const timer = setTimeout(() => setApplied(text), delay);
    return () => clearTimeout(timer);
  }, [text, delay]);
  return applied;
}

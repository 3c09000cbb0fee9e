// The update badge: the first connections or database page of the process runs
// the check and stores the answer with the back end, so later pages reuse it and
// the check runs once per process. A failed check (no network, say) stores
// nothing, so the next page asks again; Settings → About checks again whenever
// it is opened.
import { useEffect, useState } from "react";
import { updater } from "../shell";
import { getAppUpdateAvailable, setAppUpdateAvailable } from "./commands";

export async function updateAvailable(): Promise<boolean> {
  const stored = await getAppUpdateAvailable();
  if (stored !== null) return stored;
  let result;
  try {
    result = await updater.check();
  } catch (error) {
    console.info("Check update", error);
    return false;
  }
  console.info("Check update", result);
  const available = Boolean(result?.available);
  await setAppUpdateAvailable(available);
  return available;
}

export function useUpdateBadge(): boolean {
  const [available, setAvailable] = useState(false);
  useEffect(() => {
    updateAvailable().then(setAvailable, () => undefined);
  }, []);
  return available;
}

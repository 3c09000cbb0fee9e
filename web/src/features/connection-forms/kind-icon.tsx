// A kind's icon: its initials on a tile in the kind's own colour.
import type { ReactNode } from "react";
import { kindHues } from "../kinds/kind-colours";
import { kindModule } from "../kinds/modules";
import { kindOf, type Kind } from "./kinds";


/** The initials on a kind's tile; exported for tests. */
export const kindInitials = (kind: Kind): string => kindModule(kind).icon;

export function KindIcon({ type }: { type: string }): ReactNode {
  const kind = kindOf(type);
  const hue = kind ? kindHues[kind] : 0;
  return (
    <span className={`kind-icon hue-${hue}`} aria-hidden="true">{kind ? kindInitials(kind) : "?"}</span>
  );
}

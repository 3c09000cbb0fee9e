// A control that comes and goes as the user works (a "Clear" once a value is
// set, a raw toggle while the value is text) keeps its box while it is not
// offered: it is laid out but invisible and out of reach, so nothing beside
// or below it moves under the pointer when it appears. The stand-in carries
// no test id, so tests and the accessibility tree see the control only when
// it is offered.
import { cloneElement, isValidElement, type ReactElement, type ReactNode } from "react";

export function Reserved({ shown, children }: { shown: boolean; children: ReactElement }): ReactNode {
  if (shown) return children;
  const standIn = isValidElement(children) ? cloneElement(children as ReactElement<Record<string, unknown>>, { "data-testid": undefined }) : children;
  return <span className="reserved-slot" aria-hidden="true" inert>{standIn}</span>;
}

/**
 * Controls that take turns in one place (a run button that becomes Stop while
 * running): the place is as wide as the widest of them, whichever is offered,
 * so nothing beside it moves when they change over.
 */
export function ReservedOneOf({ shown, options }: { shown: string; options: readonly { key: string; node: ReactElement }[] }): ReactNode {
  return (
    <span className="reserved-one-of">
      {options.map((o) => <Reserved key={o.key} shown={o.key === shown}>{o.node}</Reserved>)}
    </span>
  );
}

// How a split's pinned pane is sized: read from its stored text, kept inside
// its limits whenever the container is laid out, and moved by dragging.

export const SplitDirection = { Horizontal: 0, Vertical: 1 } as const;
export type SplitDirection = (typeof SplitDirection)[keyof typeof SplitDirection];
export const SplitPin = { First: 0, Last: 1 } as const;
export type SplitPin = (typeof SplitPin)[keyof typeof SplitPin];
export const SplitPersistence = { Permanent: 0, Temporary: 1 } as const;
export type SplitPersistence = (typeof SplitPersistence)[keyof typeof SplitPersistence];

export interface SplitLimits { minPinSize: number; maxPinSize?: number; defaultPinSize: number; minFlexSize?: number }

export const splitStorageKey = (id: string) => `SplitView-${id}`;

export function initialPinSize(stored: string | null, limits: SplitLimits): number {
  const parsed = stored === null ? Number.NaN : Number.parseInt(stored, 10);
  return Math.max(Number.isNaN(parsed) ? limits.defaultPinSize : parsed, limits.minPinSize);
}

export function effectiveMax(containerLength: number, limits: SplitLimits): number {
  const available = containerLength - (limits.minFlexSize ?? 100);
  return limits.maxPinSize === undefined ? available : Math.min(limits.maxPinSize, available);
}

/** The size after a layout, or null when it stays as it is. */
export function fitPinSize(size: number, containerLength: number, limits: SplitLimits): number | null {
  // A container that is not laid out (a hidden tab) says nothing about the room there is.
  if (containerLength <= 0) return null;
  const max = effectiveMax(containerLength, limits);
  if (size > limits.minPinSize && size > max) return Math.max(max, limits.minPinSize);
  return null;
}

/** The size while dragging, or null when the pointer would take it outside its limits. */
export function dragPinSize(start: number, movement: number, pin: SplitPin, containerLength: number, limits: SplitLimits): number | null {
  const next = pin === SplitPin.First ? start + movement : start - movement;
  if (next < limits.minPinSize || next > effectiveMax(containerLength, limits)) return null;
  return next;
}

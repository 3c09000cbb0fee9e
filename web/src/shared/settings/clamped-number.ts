// Numeric settings are kept as text. Leading digits count ("150px" reads 150),
// anything that is no number gives the default, and the result is clamped.
export function clampedNumber(
  text: string | null | undefined,
  defaultValue: number,
  min: number,
  max: number = Number.POSITIVE_INFINITY,
): number {
  if (text === null || text === undefined) return defaultValue;
  const parsed = Number.parseInt(text, 10);
  if (Number.isNaN(parsed)) return defaultValue;
  return Math.min(max, Math.max(min, parsed));
}

// The grid's own scroll bars: a 12-pixel track on the right and bottom edges,
// a 7-pixel thumb inset 4 pixels from the track's ends, at least 32 long.
export const TRACK = 12;
export const THUMB = 7;
export const THUMB_MIN = 32;
export const INSET = 4;
/** The track reacts to the pointer a little further inward than it is drawn. */
export const HIT_EXTRA = 4;

export interface ScrollView { width: number; height: number; scrollWidth: number; scrollHeight: number; scrollLeft: number; scrollTop: number }

export interface Bar {
  axis: "x" | "y";
  /** The track's rectangle. */
  x: number; y: number; w: number; h: number;
  /** The thumb's start along the axis and its length. */
  thumbStart: number; thumbLength: number;
  /** Scroll range the thumb maps onto. */
  maxScroll: number;
  trackStart: number; trackLength: number;
}

export function bars(v: ScrollView): { x: Bar | null; y: Bar | null } {
  const hasY = v.scrollHeight > v.height;
  const hasX = v.scrollWidth > v.width;
  const make = (axis: "x" | "y"): Bar => {
    const along = axis === "y" ? v.height - (hasX ? TRACK : 0) : v.width - (hasY ? TRACK : 0);
    const visible = axis === "y" ? v.height / v.scrollHeight : v.width / v.scrollWidth;
    const trackLength = Math.max(0, along - 2 * INSET);
    const thumbLength = Math.min(trackLength, Math.max(THUMB_MIN, trackLength * visible));
    const maxScroll = axis === "y" ? v.scrollHeight - v.height : v.scrollWidth - v.width;
    const pos = axis === "y" ? v.scrollTop : v.scrollLeft;
    const fraction = maxScroll > 0 ? Math.min(1, Math.max(0, pos / maxScroll)) : 0;
    const thumbStart = INSET + (trackLength - thumbLength) * fraction;
    return axis === "y"
      ? { axis, x: v.width - TRACK, y: 0, w: TRACK, h: along, thumbStart, thumbLength, maxScroll, trackStart: INSET, trackLength }
      : { axis, x: 0, y: v.height - TRACK, w: along, h: TRACK, thumbStart, thumbLength, maxScroll, trackStart: INSET, trackLength };
  };
  return { x: hasX ? make("x") : null, y: hasY ? make("y") : null };
}

/** Whether a point (view coordinates) is in a bar's track, counting the extra hit room. */
export function inTrack(bar: Bar, px: number, py: number): boolean {
  if (bar.axis === "y") return px >= bar.x - HIT_EXTRA && px <= bar.x + bar.w && py >= bar.y && py <= bar.y + bar.h;
  return py >= bar.y - HIT_EXTRA && py <= bar.y + bar.h && px >= bar.x && px <= bar.x + bar.w;
}

export function onThumb(bar: Bar, px: number, py: number): boolean {
  const along = bar.axis === "y" ? py : px;
  return along >= bar.thumbStart && along <= bar.thumbStart + bar.thumbLength;
}

/** The scroll position that puts the thumb's start at `thumbStart`. */
export function scrollForThumb(bar: Bar, thumbStart: number): number {
  const room = bar.trackLength - bar.thumbLength;
  if (room <= 0) return 0;
  const fraction = Math.min(1, Math.max(0, (thumbStart - bar.trackStart) / room));
  return fraction * bar.maxScroll;
}

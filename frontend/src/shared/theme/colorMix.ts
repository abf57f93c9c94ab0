// Shades derived from a platform colour: a channel-wise mix towards black or white.

const HEX_COLOR = /^#?([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/;

/**
 * Mixes a "#rrggbb" colour (the "#" optional, any case) towards `target` by `fraction`. Anything else (short forms,
 * names, blanks around it) is not a colour we can mix, and gives null.
 */
export function mixColor(color: string, target: number, fraction: number): string | null {
  const match = HEX_COLOR.exec(color);
  if (!match) return null;
  const channels = match.slice(1, 4).map((pair) => {
    const c = parseInt(pair, 16);
    // Written as c + (t − c)·f rather than (1 − f)·c: in double precision this form lands exactly on the halves
    // (75 → 61.5), which Math.round sends up.
    const mixed = Math.round(c + (target - c) * fraction);
    return Math.min(255, Math.max(0, mixed));
  });
  return `#${channels.map((c) => c.toString(16).padStart(2, "0")).join("")}`;
}

export const darkerShade = (color: string) => mixColor(color, 0, 0.18);
export const paleShade = (color: string) => mixColor(color, 255, 0.88);

// The incoming call's ring: two short sine tones (880 Hz, then 660 Hz) every 2.5 s through Web Audio, for as long as
// `ringing` stays true. Without an audio service the banner simply stays silent.

import { useEffect } from "react";

export const RING_PERIOD_MS = 2500;
/** Each tone of one ring: its frequency and its start after the ring's start, in seconds. */
export const RING_TONES: ReadonlyArray<{ frequency: number; offset: number }> = [
  { frequency: 880, offset: 0 },
  { frequency: 660, offset: 0.35 },
];
const PEAK_GAIN = 0.18;
const ATTACK_S = 0.03;
const RELEASE_END_S = 0.3;
const STOP_S = 0.32;

function playRing(context: AudioContext) {
  const t0 = context.currentTime;
  for (const tone of RING_TONES) {
    const t = t0 + tone.offset;
    // Nodes are single-use: each tone gets its own pair.
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    oscillator.type = "sine";
    oscillator.frequency.value = tone.frequency;
    gain.gain.setValueAtTime(0, t);
    gain.gain.linearRampToValueAtTime(PEAK_GAIN, t + ATTACK_S);
    gain.gain.linearRampToValueAtTime(0, t + RELEASE_END_S);
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start(t);
    oscillator.stop(t + STOP_S);
  }
}

export function useRingTone(ringing: boolean) {
  useEffect(() => {
    if (!ringing) return;
    // One ringing period: its own context, timer and stopped flag, so that a late tick of an ended period is silent.
    const period: { context: AudioContext | null; timer: ReturnType<typeof setInterval> | null; stopped: boolean } = {
      context: null,
      timer: null,
      stopped: false,
    };
    const ring = () => {
      if (period.context && !period.stopped) playRing(period.context);
    };
    try {
      period.context = new AudioContext();
      ring();
      period.timer = setInterval(ring, RING_PERIOD_MS);
    } catch {
      // No sound, the banner stays.
    }
    return () => {
      period.stopped = true;
      if (period.timer !== null) clearInterval(period.timer);
      period.context?.close().catch(() => {});
      period.context = null;
    };
  }, [ringing]);
}

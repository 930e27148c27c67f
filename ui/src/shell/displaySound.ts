// Short sine tones through the page's audio output, for the bar's arrival tone and the call
// board's chime. Any audio failure is ignored: a silent machine still shows everything.
interface Tone {
  hz: number;
  at: number; // seconds after now
  gain: number;
  fall: number; // seconds until the gain reaches 0.001
}

type AudioContextClass = new () => AudioContext;

export function playTones(tones: Tone[]): void {
  try {
    const Ctx: AudioContextClass | undefined =
      (window as unknown as { AudioContext?: AudioContextClass }).AudioContext ??
      (window as unknown as { webkitAudioContext?: AudioContextClass }).webkitAudioContext;
    if (!Ctx) return;
    const ctx = new Ctx();
    for (const tone of tones) {
      const start = ctx.currentTime + tone.at;
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = "sine";
      osc.frequency.value = tone.hz;
      gain.gain.setValueAtTime(tone.gain, start);
      gain.gain.exponentialRampToValueAtTime(0.001, start + tone.fall);
      osc.connect(gain).connect(ctx.destination);
      osc.start(start);
      osc.stop(start + tone.fall);
    }
    const last = Math.max(...tones.map((t) => t.at + t.fall));
    window.setTimeout(() => void ctx.close().catch(() => undefined), (last + 0.1) * 1000);
  } catch {
    // no audio here
  }
}

export const playArrivalTone = () => playTones([{ hz: 880, at: 0, gain: 0.15, fall: 0.35 }]);

export const playChime = () =>
  playTones([
    { hz: 660, at: 0, gain: 0.2, fall: 0.4 },
    { hz: 880, at: 0.25, gain: 0.2, fall: 0.4 },
  ]);

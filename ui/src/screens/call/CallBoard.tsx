// The customers' board in the call window: the ready numbers large, the ones being prepared at
// the side, a moving strip below. New ready numbers chime, are read out in Arabic and carry
// "جديد" for 20 s. No controls and no sign-in: the window's display token is the caller.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import * as api from "../../shell/commands";
import type { CallBoardData } from "../../shell/commands";
import { playChime } from "../../shell/displaySound";
import {
  announcement,
  fitShare,
  LONG_NUMBER,
  MAX_PREPARING,
  MAX_READY,
  newlyReady,
  tileSizing,
  utterance,
} from "./callBoard";

const POLL_MS = 3_000;
const HIGHLIGHT_MS = 20_000;
const TITLE_WORDS = ["طلبك", "جاهز", "اتفضل", "استلم"];
const STRIP_ITEMS = ["اتفضل استلم", "رقم طلبك على الفاتورة", "TALVIK"];

// The least size a number shrinks to before it is cut, and the share of its box it may fill
// (the margin keeps a fitted number clear of the cut).
const LEAST_NUMBER_PX = 24;
const ROOM_SHARE = 0.96;

// A number on one line in the width of its box: at its box's size when it fits, else shrunk
// to fit (the `--fit` share of that size), measured again when the box's width changes and
// once the board's fonts have loaded.
function FitNumber({ text }: { text: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    let width = -1;
    const fit = (always: boolean) => {
      if (!always && el.clientWidth === width) return;
      width = el.clientWidth;
      el.style.setProperty("--fit", "1");
      const full = parseFloat(getComputedStyle(el).fontSize);
      // The text's own width at the full size, whether or not it overflows the box, in layout
      // pixels (a tile popping in or tilted is scaled and turned only when drawn).
      el.style.width = "max-content";
      const natural = el.offsetWidth;
      el.style.width = "";
      el.style.setProperty("--fit", String(fitShare(width * ROOM_SHARE, natural, full, LEAST_NUMBER_PX)));
    };
    fit(true);
    const observer = new ResizeObserver(() => fit(false));
    observer.observe(el);
    let alive = true;
    document.fonts?.ready.then(() => alive && fit(true));
    return () => {
      alive = false;
      observer.disconnect();
    };
  }, [text]);
  return (
    <span ref={ref} className="call-fit">
      {text}
    </span>
  );
}

function speak(numbers: string[]): void {
  try {
    const synth = window.speechSynthesis;
    if (!synth) return;
    const voice = synth.getVoices().find((v) => v.lang.toLowerCase().startsWith("ar"));
    if (!voice) return;
    for (const n of numbers) {
      const u = new SpeechSynthesisUtterance(utterance(n));
      u.voice = voice;
      u.lang = voice.lang;
      synth.speak(u);
    }
  } catch {
    // no speech here
  }
}

export function CallBoard() {
  const [board, setBoard] = useState<CallBoardData>({ preparing: [], ready: [] });
  const [highlighted, setHighlighted] = useState<ReadonlySet<number>>(new Set());
  const [spoken, setSpoken] = useState("");
  const [offline, setOffline] = useState(false);
  const known = useRef<ReadonlySet<number> | null>(null);
  const highlightTimer = useRef<number | null>(null);

  useEffect(() => {
    let alive = true;
    const poll = async () => {
      try {
        const answer = await api.callBoard();
        if (!alive) return;
        const fresh = newlyReady(known.current, answer);
        if (fresh.length > 0) {
          playChime();
          speak(fresh.map((e) => e.number));
          setSpoken(announcement(fresh));
          setHighlighted(new Set(fresh.map((e) => e.orderId)));
          if (highlightTimer.current !== null) window.clearTimeout(highlightTimer.current);
          highlightTimer.current = window.setTimeout(() => {
            highlightTimer.current = null;
            setHighlighted(new Set());
          }, HIGHLIGHT_MS);
        }
        known.current = new Set(answer.ready.map((e) => e.orderId));
        setBoard(answer);
        setOffline(false);
      } catch {
        if (alive) setOffline(true);
      }
    };
    void poll();
    const timer = window.setInterval(() => void poll(), POLL_MS);
    return () => {
      alive = false;
      window.clearInterval(timer);
      if (highlightTimer.current !== null) window.clearTimeout(highlightTimer.current);
    };
  }, []);

  const ready = board.ready.slice(0, MAX_READY);
  const preparing = board.preparing.slice(0, MAX_PREPARING);
  const sizing = tileSizing(ready.length);
  let tilted = false;
  const strip = Array.from({ length: 4 }, () => STRIP_ITEMS).flat();

  return (
    <div className="call-board">
      <div className="call-main">
        <section className="call-ready">
          <h1 className="nv-kt call-title" aria-label="طلبك جاهز، اتفضل استلم">
            {TITLE_WORDS.map((w, i) => (
              <span key={w} aria-hidden="true" className={`nv-kt-w${w === "جاهز" ? " is-acc" : ""}`} style={{ "--i": i } as CSSProperties}>
                {w}
              </span>
            ))}
          </h1>
          {ready.length === 0 ? (
            <p className="nv-muted call-empty">مفيش طلبات جاهزة دلوقتي. أول ما طلبك يجهز، رقمه هيظهر هنا.</p>
          ) : (
            <div className="call-tiles" style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${sizing.column}, 1fr))` }}>
              {ready.map((e) => {
                const isNew = highlighted.has(e.orderId);
                const tilt = isNew && !tilted;
                if (isNew) tilted = true;
                return (
                  <div
                    key={e.orderId}
                    className={`call-tile${isNew ? " nv-pop is-new" : ""}`}
                    data-order-id={e.orderId}
                    style={{ "--nv-rot": tilt ? "calc(var(--tilt-panel) * var(--nv-dir) * -1)" : "0deg" } as CSSProperties}
                  >
                    <span className="nv-num call-tile-number" style={{ fontSize: sizing.number }}>
                      <FitNumber text={e.number} />
                    </span>
                    {isNew && <span className="nv-sticker nv-sticker-flare call-sticker">جديد</span>}
                  </div>
                );
              })}
            </div>
          )}
        </section>
        <aside className="nv-panel call-preparing">
          <header className="nv-panel-head call-preparing-head">
            بيتحضّر <span className="nv-num call-preparing-count">{board.preparing.length}</span>
          </header>
          <div className="nv-panel-body">
            {preparing.length === 0 ? (
              <p className="nv-muted">مفيش طلبات بتتحضّر.</p>
            ) : (
              <div className="call-preparing-grid">
                {preparing.map((e) => (
                  <span
                    key={e.orderId}
                    className={`nv-num call-preparing-number${e.number.length > LONG_NUMBER ? " is-long" : ""}`}
                    data-order-id={e.orderId}
                  >
                    <FitNumber text={e.number} />
                  </span>
                ))}
              </div>
            )}
          </div>
        </aside>
      </div>
      <div className="nv-mq nv-mq-spark call-strip" style={{ "--nv-mq-s": "28s" } as CSSProperties} aria-hidden="true">
        <div className="nv-mq-track">
          {[0, 1].map((half) => (
            <div key={half} className="nv-mq-half">
              {strip.map((item, i) => (
                <span key={i} className="nv-mq-i">
                  {item}
                  <span className="nv-mq-dot" />
                </span>
              ))}
            </div>
          ))}
        </div>
      </div>
      {offline && <p className="call-offline">مش قادر يحدّث دلوقتي… بيحاول تاني.</p>}
      <div className="sr-only" aria-live="polite">
        {spoken}
      </div>
    </div>
  );
}

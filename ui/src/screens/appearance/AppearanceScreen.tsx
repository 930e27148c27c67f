// The palette chooser: immediate, local to this machine, no command.
import { useState } from "react";
import { Icon } from "../../shell/icons";
import { applyPalette, loadPalette, PALETTES, type Palette } from "../../shell/palettes";

function Miniature({ palette }: { palette: Palette }) {
  const { page, surface, ink, accent } = palette.swatches;
  return (
    <div className="palette-mini" style={{ background: page, boxShadow: `inset 0 0 0 1px ${ink}21` }}>
      <div className="palette-mini-grid">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="palette-mini-tile" style={{ background: surface }}>
            <span style={{ background: ink, opacity: 0.85, width: "75%" }} />
            <span style={{ background: accent, width: "33%" }} />
          </div>
        ))}
      </div>
      <div className="palette-mini-column" style={{ background: surface }}>
        <span style={{ background: accent }} />
      </div>
    </div>
  );
}

export function AppearanceScreen() {
  const [current, setCurrent] = useState(loadPalette);
  return (
    <div className="screen">
      <header className="screen-header">
        <div>
          <h1>
            <Icon name="APPEARANCE" /> المظهر
          </h1>
          <p className="muted">ألوان شاشة الكاشير على هذا الجهاز. التصميم والمسافات والخطوط واحدة في كل الألوان.</p>
        </div>
      </header>
      <div className="palette-grid" role="radiogroup" aria-label="لوحة الألوان">
        {PALETTES.map((palette) => {
          const chosen = palette.id === current;
          return (
            <button
              key={palette.id}
              type="button"
              role="radio"
              aria-checked={chosen}
              data-palette-id={palette.id}
              className={`palette-card${chosen ? " is-current" : ""}`}
              onClick={() => setCurrent(applyPalette(palette.id).id)}
            >
              <Miniature palette={palette} />
              <span className="palette-name">
                {palette.name}
                {chosen && <span className="badge tone-accent">مستخدم الآن</span>}
              </span>
              <span className="palette-description">
                {palette.description} {palette.mode === "dark" ? "وضع داكن." : "وضع فاتح."}
              </span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

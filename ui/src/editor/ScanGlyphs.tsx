// The glyphs of the editor's two scan buttons, drawn like the icon set's.
import type { JSX } from 'preact';

const CAMERA = 'M5 6h3l2-3h4l2 3h3a2 2 0 0 1 2 2v11H3V8a2 2 0 0 1 2-2Z';

const SCREEN = ['M4 4h16a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1Z', 'M8 20h8', 'M12 16v4'];

function Glyph({ children }: { children: JSX.Element | JSX.Element[] }) {
  return (
    <svg
      width={16}
      height={16}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width={1.75}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      {children}
    </svg>
  );
}

export function CameraGlyph() {
  return (
    <Glyph>
      <path d={CAMERA} />
      <circle cx={12} cy={12} r={4} />
    </Glyph>
  );
}

export function ScreenGlyph() {
  return (
    <Glyph>
      {SCREEN.map((d) => (
        <path key={d} d={d} />
      ))}
    </Glyph>
  );
}

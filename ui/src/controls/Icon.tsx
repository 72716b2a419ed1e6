import { iconPaths, type IconName } from './icons';

export interface IconProps {
  name: IconName | (string & {});
  size?: number;
  /** With a label the glyph is an image of that name; without, decoration. */
  label?: string;
  /** Drawn filled as well as outlined (a set bookmark). */
  filled?: boolean;
}

export function Icon({ name, size = 16, label, filled = false }: IconProps) {
  return <Glyph paths={iconPaths(name)} size={size} label={label} filled={filled} />;
}

export function Glyph({
  paths,
  size = 16,
  label,
  filled = false,
}: {
  paths: readonly string[];
  size?: number;
  label?: string | undefined;
  filled?: boolean;
}) {
  const named = label !== undefined && label !== '';
  return (
    <svg
      class="qiro-icon"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      stroke-width="1.75"
      stroke-linecap="round"
      stroke-linejoin="round"
      focusable="false"
      {...(named ? { role: 'img', 'aria-label': label } : { 'aria-hidden': 'true' })}
    >
      {paths.map((d, i) => (
        <path key={i} d={d} />
      ))}
    </svg>
  );
}

// Key presses for tests: a key with only the modifiers a case names.
import type { KeyPress } from './shortcuts';

export function press(key: string, mods: Partial<KeyPress> = {}): KeyPress {
  return { key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods };
}

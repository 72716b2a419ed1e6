import assert from 'node:assert/strict';
import { test } from 'node:test';
import { trackFocusSource } from './focusSource';

test('the root says whether a key or a pointer moved focus, read when focus moves', () => {
  const win = new EventTarget();
  const attrs = new Map<string, string>();
  const stop = trackFocusSource(win, { setAttribute: (n, v) => void attrs.set(n, v) });
  const fire = (type: string) => win.dispatchEvent(new Event(type));

  fire('focusin');
  assert.equal(
    attrs.get('data-focus-source'),
    'keyboard',
    'focus given by the page before any input counts as keyboard',
  );
  fire('pointerdown');
  assert.equal(attrs.get('data-focus-source'), 'pointer', 'a press on what has focus already drops its ring');
  fire('focusin');
  assert.equal(attrs.get('data-focus-source'), 'pointer');
  fire('keydown');
  assert.equal(attrs.get('data-focus-source'), 'pointer', 'typing into a clicked field keeps it pointer-focused');
  fire('focusin');
  assert.equal(attrs.get('data-focus-source'), 'keyboard');

  stop();
  fire('pointerdown');
  fire('focusin');
  assert.equal(attrs.get('data-focus-source'), 'keyboard');
});

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { menuMove, menuOrigin, menuTop, moveFocus } from './menuLogic';

const box = (left: number, top: number, w = 28, h = 28) => ({ left, top, right: left + w, bottom: top + h });

test('menu placement: right-aligned under the trigger, 8 px inside the window, above when it would overflow', () => {
  // [trigger, window width, window height, menu height, expected left, expected top]
  const rows: [ReturnType<typeof box>, number, number, number, number, number][] = [
    [box(500, 100), 1000, 800, 200, 500 + 28 - 204, 133],
    // Near the left edge: never left of 8 px.
    [box(10, 100), 1000, 800, 200, 8, 133],
    // Near the right edge: 8 px inside, even when the trigger sits partly outside.
    [box(990, 100), 1000, 800, 200, 1000 - 212, 133],
    // Near the bottom: opens above the trigger, 5 px clear.
    [box(500, 700), 1000, 800, 200, 324, 700 - 200 - 5],
    // Exactly fitting: stays below.
    [box(500, 100), 1000, 133 + 200 + 8, 200, 324, 133],
    // Too tall for either side: pinned 8 px under the window's top.
    [box(500, 150), 1000, 300, 280, 324, 8],
  ];
  for (const [trigger, w, h, menuHeight, left, top] of rows) {
    const origin = menuOrigin(trigger, w);
    assert.equal(origin.left, left, JSON.stringify(trigger));
    assert.equal(menuTop(trigger, origin.top, menuHeight, h), top, JSON.stringify([trigger, h]));
  }
});

test('menu keys move over enabled items and wrap', () => {
  const d = [false, true, false, false, true];
  const rows: [number, Parameters<typeof moveFocus>[2], number][] = [
    [0, 'next', 2],
    [3, 'next', 0],
    [0, 'previous', 3],
    [2, 'previous', 0],
    [3, 'first', 0],
    [0, 'last', 3],
    [-1, 'next', 0],
    [-1, 'previous', 3],
  ];
  for (const [from, move, to] of rows) assert.equal(moveFocus(d, from, move), to, `${from} ${move}`);
  // One enabled item: every move stays on it.
  const one = [true, false, true];
  for (const move of ['next', 'previous', 'first', 'last'] as const) assert.equal(moveFocus(one, 1, move), 1, move);
  assert.equal(moveFocus([true, true], 0, 'next'), -1);
  assert.equal(moveFocus([], -1, 'first'), -1);
  assert.deepEqual(['ArrowDown', 'ArrowUp', 'Home', 'End', 'Enter', 'Tab'].map(menuMove), [
    'next',
    'previous',
    'first',
    'last',
    null,
    null,
  ]);
});

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { listPlacement } from './pickerPlacement';

test('picker list: under the trigger where it fits, above where only that side has room, else the roomier side shortened', () => {
  const band = { top: 100, bottom: 700 };
  // [trigger top, list height, expected placement]
  const rows: [number, number, ReturnType<typeof listPlacement>][] = [
    // Room below: under the trigger, 5 px clear.
    [200, 160, { up: false, offset: 34 + 5, maxHeight: null }],
    // Exactly fitting below: still under.
    [700 - 34 - 5 - 160, 160, { up: false, offset: 39, maxHeight: null }],
    // One pixel short below, room above: above, its bottom 5 px over the trigger.
    [700 - 34 - 5 - 159, 160, { up: true, offset: -165, maxHeight: null }],
    // Short of room on both sides, more below: under it, shortened to the room.
    [300, 500, { up: false, offset: 39, maxHeight: 700 - 334 - 5 }],
    // Short of room on both sides, more above: above it, shortened.
    [500, 500, { up: true, offset: -5 - 395, maxHeight: 395 }],
  ];
  for (const [top, height, expected] of rows) {
    assert.deepEqual(
      listPlacement({ top, bottom: top + 34 }, band, height),
      expected,
      `trigger at ${top}, list ${height} px`,
    );
  }
  // Hardly any room anywhere: never shorter than 80 px.
  assert.deepEqual(listPlacement({ top: 120, bottom: 154 }, { top: 100, bottom: 200 }, 300), {
    up: false,
    offset: 39,
    maxHeight: 80,
  });
});

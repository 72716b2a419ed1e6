import assert from 'node:assert/strict';
import { test } from 'node:test';
import { createCodeFeed, msToNextTick, TICK_LATE_MS } from './clock';
import { entry } from './testing';

test('codes are asked for when the shown cards change and at period boundaries, not every tick', async () => {
  let ms = 60_000;
  const asked: { ids: string[]; at: number }[] = [];
  const feed = createCodeFeed(
    async (ids, at) => {
      asked.push({ ids, at });
      return { codes: ids.map(() => '123456'), next: null };
    },
    () => {},
    () => ms,
  );
  feed.want([entry({ id: 'a', period: 30 }), entry({ id: 'h', type: 'hotp' })], false);
  assert.deepEqual(asked, [{ ids: ['a', 'h'], at: 60_000 }]);
  for (ms = 60_250; ms < 90_000; ms += 250) feed.tick();
  assert.equal(asked.length, 1);
  ms = 90_000;
  feed.tick();
  assert.deepEqual(asked[1], { ids: ['a', 'h'], at: 90_000 });
  await Promise.resolve();
  assert.equal(feed.codes.value.current.get('a'), '123456');

  // Counters change only through a new vault view; nothing to ask for clears the codes.
  feed.want([entry({ id: 'h', type: 'hotp' })], false);
  ms = 200_000;
  feed.tick();
  assert.equal(asked.length, 3);
  feed.want([], false);
  assert.equal(asked.length, 3);
  assert.equal(feed.codes.value.current.size, 0);
});

test('the list ticks once a second, just after each second begins', () => {
  // [now in ms, wait until the next tick]
  const rows: [number, number][] = [
    [60_000, TICK_LATE_MS],
    [60_000 + TICK_LATE_MS, 1000],
    [60_000 + TICK_LATE_MS + 1, 999],
    [60_500, 500 + TICK_LATE_MS],
    [60_999, 1 + TICK_LATE_MS],
    [60_999.5, 0.5 + TICK_LATE_MS],
  ];
  for (const [now, wait] of rows) {
    assert.equal(msToNextTick(now), wait, String(now));
    const next = now + wait;
    assert.equal(next % 1000, TICK_LATE_MS, `${now}: lands ${TICK_LATE_MS} ms into a second`);
  }
});

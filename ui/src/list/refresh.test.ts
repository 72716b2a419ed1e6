import assert from 'node:assert/strict';
import { test } from 'node:test';
import { CODE_FAILED, CodeRefresher, nextCodeChange, type CodeMaps, type CodesReply } from './refresh';
import { entry } from './testing';
import { deferred } from '../testing/deferred';

function harness() {
  const pending: ReturnType<typeof deferred<CodesReply>>[] = [];
  const applied: CodeMaps[] = [];
  const notices: string[] = [];
  const refresher = new CodeRefresher(
    () => {
      const d = deferred<CodesReply>();
      pending.push(d);
      return d.promise;
    },
    (maps) => applied.push(maps),
    (text) => notices.push(text),
  );
  return { refresher, pending, applied, notices };
}

test('a newer refresh abandons an older one, even when the older one ends last', async () => {
  const { refresher, pending, applied } = harness();
  const first = refresher.refresh(['a'], 1, false);
  const second = refresher.refresh(['a'], 2, false);
  pending[1]?.resolve({ codes: ['222222'], next: [null] });
  pending[0]?.resolve({ codes: ['111111'], next: [null] });
  await Promise.all([first, second]);
  assert.equal(applied.length, 1);
  assert.equal(applied[0]?.current.get('a'), '222222');
});

test('gone entries are skipped; next codes are kept only when asked for', async () => {
  const { refresher, pending, applied } = harness();
  const run = refresher.refresh(['a', 'gone', 'h'], 1, true);
  pending[0]?.resolve({ codes: ['123456', null, '654321'], next: ['999999', null, null] });
  await run;
  assert.deepEqual(
    [...(applied[0]?.current ?? [])],
    [
      ['a', '123456'],
      ['h', '654321'],
    ],
  );
  assert.deepEqual([...(applied[0]?.next ?? [])], [['a', '999999']]);
});

test('a run of failures raises one notice; abandoned failures raise none; a success re-arms it', async () => {
  const { refresher, pending, notices, applied } = harness();
  const fail = async (n: number) => {
    const run = refresher.refresh(['a'], n, false);
    pending[pending.length - 1]?.reject(new Error(''));
    await run;
  };
  await fail(1);
  await fail(2);
  await fail(3);
  assert.deepEqual(notices, [CODE_FAILED]);

  const ok = refresher.refresh(['a'], 4, false);
  pending[pending.length - 1]?.resolve({ codes: ['1'], next: [null] });
  await ok;
  assert.equal(applied.length, 1);

  const old = refresher.refresh(['a'], 5, false);
  const newer = refresher.refresh(['a'], 6, false);
  pending[pending.length - 2]?.reject(new Error(''));
  pending[pending.length - 1]?.resolve({ codes: ['2'], next: [null] });
  await Promise.all([old, newer]);
  assert.deepEqual(notices, [CODE_FAILED]);

  await fail(7);
  assert.deepEqual(notices, [CODE_FAILED, CODE_FAILED]);
});

test('the next code change is the soonest period boundary; counters never change by time', () => {
  const entries = [
    entry({ id: 'a', period: 30 }),
    entry({ id: 'b', period: 7 }),
    entry({ id: 'h', type: 'hotp', period: 1 }),
  ];
  assert.equal(nextCodeChange(entries, 60), 63);
  assert.equal(nextCodeChange(entries, 62), 63);
  assert.equal(nextCodeChange(entries, 63), 70);
  assert.equal(nextCodeChange([entries[2]!], 63), Infinity);
});

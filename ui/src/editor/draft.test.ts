import assert from 'node:assert/strict';
import { test } from 'node:test';
import { entry } from '../list/testing';
import { detailsOpen, draftForSave, draftOf, snapshot, tagsTextOf, withLink, withType } from './draft';

test('a draft changed and changed back compares equal to the one opened', () => {
  const stored = entry({ id: 'e1', issuer: 'GitHub', account: 'me', tags: ['Work'], counter: 3 });
  const opened = draftOf(stored);
  const before = snapshot(opened, 'JBSWY3DPEHPK3PXP', tagsTextOf(stored));
  const rows: [string, (d: ReturnType<typeof draftOf>) => ReturnType<typeof draftOf>, boolean][] = [
    ['nickname typed and erased', (d) => ({ ...d, alias: '' }), true],
    ['digits emptied', (d) => ({ ...d, digits: NaN }), false],
    ['counter changed and set back', (d) => ({ ...d, counter: 3 }), true],
    ['issuer changed', (d) => ({ ...d, issuer: 'GitLab' }), false],
    ['Steam chosen', (d) => withType(d, 'steam'), false],
    ['bookmark set', (d) => ({ ...d, favorite: true }), false],
  ];
  for (const [what, change, same] of rows) {
    assert.equal(snapshot(change(opened), 'JBSWY3DPEHPK3PXP', 'Work') === before, same, what);
  }
  assert.notEqual(snapshot(opened, 'JBSWY3DPEHPK3PX', 'Work'), before);
  assert.notEqual(snapshot(opened, 'JBSWY3DPEHPK3PXP', 'Work,'), before);
});

test('Steam fixes SHA1, 30 s and 5 digits; leaving it keeps the digits', () => {
  const steam = withType({ ...draftOf(null), algorithm: 'SHA512', period: 60, digits: 8 }, 'steam');
  assert.deepEqual([steam.algorithm, steam.period, steam.digits], ['SHA1', 30, 5]);
  const back = withType(steam, 'totp');
  assert.deepEqual([back.type, back.algorithm, back.period, back.digits], ['totp', 'SHA1', 30, 5]);
});

test('a scanned link fills only the code fields', () => {
  const mine = { ...draftOf(null), alias: 'Mine', note: 'keep', favorite: true };
  const filled = withLink(mine, {
    issuer: 'ACME',
    account: 'a@b',
    secret: 'JBSWY3DPEHPK3PXP',
    type: 'hotp',
    algorithm: 'SHA256',
    digits: 8,
    period: 30,
    counter: 4,
  });
  assert.deepEqual(filled, {
    ...mine,
    issuer: 'ACME',
    account: 'a@b',
    type: 'hotp',
    algorithm: 'SHA256',
    digits: 8,
    counter: 4,
  });
  assert.equal('secret' in filled, false);
});

test('"More details" opens for a note, a tag or a bookmark', () => {
  assert.equal(detailsOpen(null), false);
  assert.equal(detailsOpen(entry({ id: 'a' })), false);
  assert.equal(detailsOpen(entry({ id: 'a', note: 'x' })), true);
  assert.equal(detailsOpen(entry({ id: 'a', tags: ['t'] })), true);
  assert.equal(detailsOpen(entry({ id: 'a', favorite: true })), true);
  assert.equal(tagsTextOf(entry({ id: 'a', tags: ['Work', 'Personal'] })), 'Work, Personal');
});

test('an emptied number field and an emptied nickname are left out of the saved draft', () => {
  const saved = draftForSave({ ...draftOf(null), digits: NaN, period: 60, alias: '' });
  assert.equal('digits' in saved, false);
  assert.equal('alias' in saved, false);
  assert.equal(saved.period, 60);
});

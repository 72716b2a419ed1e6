import assert from 'node:assert/strict';
import { test } from 'node:test';
import { decodeImportFile, isBinaryBackup, withPasted, withScannedText } from './lines';

const A = 'otpauth-migration://offline?data=AAAA';
const B = 'otpauth-migration://offline?data=BBBB';

test('a scanned text is added once, as its own line', () => {
  // [text before, read text, text after]
  const rows: [string, string, string][] = [
    ['', A, A],
    [A, A, A],
    [A, B, `${A}\n${B}`],
    [`${A}\n${B}`, A, `${A}\n${B}`],
    // Loaded from a file with Windows line ends or trailing blanks: still the same part.
    [`${A}\r\n${B}\r\n`, B, `${A}\r\n${B}\r\n`],
    [`  ${A}  \n`, A, `  ${A}  \n`],
    // A line that only contains the text is another line.
    [`x${A}`, A, `x${A}\n${A}`],
    ['note', A, `note\n${A}`],
  ];
  for (const [before, read, after] of rows)
    assert.equal(withScannedText(before, read), after, JSON.stringify([before, read]));
});

test('a chosen file is read as UTF-16 when it says so, else as UTF-8', () => {
  const utf16 = (text: string, littleEndian: boolean) => {
    const bytes = new Uint8Array(2 + text.length * 2);
    const view = new DataView(bytes.buffer);
    view.setUint16(0, 0xfeff, littleEndian);
    for (let i = 0; i < text.length; i++) view.setUint16(2 + i * 2, text.charCodeAt(i), littleEndian);
    return bytes;
  };
  const json = '[{"issuer": "Caf\u00e9"}]';
  // [bytes, text]
  const rows: [Uint8Array, string][] = [
    [utf16(json, true), json],
    [utf16(json, false), json],
    [new TextEncoder().encode(`\ufeff${json}`), json],
    [new TextEncoder().encode(json), json],
    [new Uint8Array([0x7b, 0xff, 0x7d]), '{\ufffd}'],
    [new Uint8Array([]), ''],
  ];
  for (const [bytes, text] of rows) assert.equal(decodeImportFile(bytes), text, JSON.stringify(text));
});

test('a paste replaces the selection, or goes in at the caret', () => {
  // [text, start, end, pasted, after]
  const rows: [string, number, number, string, string][] = [
    ['', 0, 0, 'abc', 'abc'],
    ['hello', 5, 5, '!', 'hello!'],
    ['hello', 0, 5, 'x', 'x'],
    ['hello', 1, 3, 'EL', 'hELlo'],
  ];
  for (const [text, start, end, pasted, after] of rows) assert.equal(withPasted(text, start, end, pasted), after);
});

test('an encrypted Stratum backup is told from a text file by its first bytes', () => {
  const bytes = (text: string) => new TextEncoder().encode(text);
  assert.equal(isBinaryBackup(Uint8Array.from([...bytes('AUTHENTICATORPRO'), 0xff, 0x00])), true);
  assert.equal(isBinaryBackup(bytes('AuthenticatorPro\u0001')), true);
  for (const text of ['{"Authenticators": []}', 'AUTHENTICATORPR', 'authenticatorpro', '']) {
    assert.equal(isBinaryBackup(bytes(text)), false, text);
  }
});

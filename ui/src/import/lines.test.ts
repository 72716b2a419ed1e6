import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withScannedText } from './lines';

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
  for (const [before, read, after] of rows) assert.equal(withScannedText(before, read), after, JSON.stringify([before, read]));
});

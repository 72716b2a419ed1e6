// Google Authenticator transfer links made for the tests, from the payload's wire format.

// A Google Authenticator transfer link: one account, part `index` of a batch of `size`.
export function migrationLink({ name, size, index, id }) {
  const varint = (n) => {
    const out = [];
    while (n > 127) { out.push((n & 127) | 128); n >>>= 7; }
    out.push(n);
    return out;
  };
  const field = (number, bytes) => [...varint(number * 8 + 2), ...varint(bytes.length), ...bytes];
  const number = (n, value) => [...varint(n * 8), ...varint(value)];
  const account = [
    ...field(1, [...Buffer.from(name.padEnd(16, "#"))]),
    ...field(2, [...Buffer.from(name)]),
    ...field(3, [...Buffer.from("Batch")]),
    ...number(4, 1), ...number(5, 1), ...number(6, 2),
  ];
  const payload = Buffer.from([...field(1, account), ...number(3, size), ...number(4, index), ...number(5, id)]);
  return `otpauth-migration://offline?data=${encodeURIComponent(payload.toString("base64"))}`;
}

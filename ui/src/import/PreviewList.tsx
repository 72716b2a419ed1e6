import type { ImportPreview } from '../bridge';

/** The headline and one line per new account: names and types only. */
export function PreviewList({ preview }: { preview: ImportPreview }) {
  return (
    <div class="qiro-import-preview">
      <p>
        <strong>
          {preview.accounts.length} accounts ready · {preview.duplicates} duplicates skipped
        </strong>
      </p>
      {preview.accounts.length > 0 && (
        <ul>
          {preview.accounts.map((a, i) => (
            <li key={i}>
              {a.issuer !== '' ? a.issuer : 'Account'}{' '}
              <span class="muted">{`${a.account} · ${a.type.toUpperCase()}`}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

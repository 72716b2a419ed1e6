import './MessageLines.css';

/** The alert line (errors, announced at once) and the notice line (outcomes, until dismissed). */
export function MessageLines({ errorText, notice, dismiss }: { errorText: string; notice: string; dismiss: () => void }) {
  return (
    <>
      {errorText !== '' && (
        <div class="qiro-line error" role="alert">
          {errorText}
        </div>
      )}
      {notice !== '' && (
        <div class="qiro-line" role="status">
          <span>{notice}</span>
          <button type="button" class="quiet qiro-line-dismiss" aria-label="Dismiss message" onClick={dismiss}>
            ✕
          </button>
        </div>
      )}
    </>
  );
}

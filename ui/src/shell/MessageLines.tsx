import { COPIED } from '../list/actions';
import './MessageLines.css';

export interface MessageLinesProps {
  errorText: string;
  notice: string;
  dismiss: () => void;
  /** Over the list: the notice's place stays taken, so a copy moves no card. */
  reserve: boolean;
}

/** The alert line (errors, announced at once) and the notice line (outcomes, until dismissed). */
export function MessageLines({ errorText, notice, dismiss, reserve }: MessageLinesProps) {
  const line = notice !== '' && (
    <div class="qiro-line" role="status">
      <span>{notice}</span>
      <button type="button" class="quiet qiro-line-dismiss" aria-label="Dismiss message" onClick={dismiss}>
        ✕
      </button>
    </div>
  );
  return (
    <>
      {errorText !== '' && (
        <div class="qiro-line error" role="alert">
          {errorText}
        </div>
      )}
      {reserve ? (
        <div class="qiro-line-slot">
          {line}
          {/* As tall as the copy notice at this width, laid out but never seen. */}
          <div class="qiro-line qiro-line-ghost" aria-hidden="true">
            <span>{COPIED}</span>
            <button type="button" class="quiet qiro-line-dismiss" tabIndex={-1} disabled>
              ✕
            </button>
          </div>
        </div>
      ) : (
        line
      )}
    </>
  );
}

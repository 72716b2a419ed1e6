// Stands where the camera scanner goes; it takes the scanner's props so the editor needs no
// change when the scanner arrives.
export interface ScannerProps {
  /** A QR code was read: its text. */
  onread: (text: string) => void;
  onclose: () => void;
}

export function ScannerSlot({ onclose }: ScannerProps) {
  return (
    <div class="qiro-scanner-slot muted small" role="region" aria-label="Camera scanner">
      <p>The camera scanner is not available in this build.</p>
      <button type="button" class="quiet" onClick={onclose}>
        Close scanner
      </button>
    </div>
  );
}

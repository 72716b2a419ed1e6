import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../bridge';
import { deviceTimeLine } from './card';
import type { Clock } from './clock';

function DeviceTime({ clock }: { clock: Clock }) {
  return <p class="qiro-device-time">{deviceTimeLine(clock.second.value * 1000)}</p>;
}

export function HelpBlock({ clock }: { clock: Clock }) {
  const [open, setOpen] = useState(false);
  const [synchronized, setSynchronized] = useState<boolean | null>(null);

  useEffect(() => {
    invoke('auth_clock', {}).then(
      (reply) => setSynchronized(reply.synchronized),
      () => setSynchronized(null),
    );
  }, []);

  return (
    <details class="qiro-help" onToggle={(e) => setOpen(e.currentTarget.open)}>
      <summary>Why is a code rejected?</summary>
      {/* Drawn only while open: a closed block costs the clock nothing. */}
      {open && <DeviceTime clock={clock} />}
      {synchronized === false && <p class="muted">Automatic time sync is off on this device; codes may be rejected.</p>}
      <ol>
        <li>Check the service and account name before copying. A code from a different account will not work.</li>
        <li>
          For time-based codes, check the operating system’s date, time and automatic time setting. Auth uses this
          device’s clock and does not contact a time server.
        </li>
        <li>Wait for a new code if this one is nearly expired. “Next” codes only work in their next time window.</li>
        <li>
          For HOTP, the counter must match the service. Advancing it repeatedly may make the mismatch worse; use the
          service’s recovery instructions.
        </li>
        <li>
          If the service still refuses the code, use its separately stored recovery codes or account recovery. Never
          send anyone your setup secret.
        </li>
      </ol>
      <p class="muted">This help does not verify your clock against a remote source or change account settings.</p>
    </details>
  );
}

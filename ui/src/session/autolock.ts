export const AUTO_LOCK_CHECK_MS = 1000;
export const DEFAULT_AUTO_LOCK_SECONDS = 300;

/** True once `autoLockSeconds` have passed since the last key or pointer press. */
export function autoLockDue(now: number, lastActivity: number, autoLockSeconds: number): boolean {
  const seconds = Number.isFinite(autoLockSeconds) && autoLockSeconds > 0 ? autoLockSeconds : DEFAULT_AUTO_LOCK_SECONDS;
  return now - lastActivity >= seconds * 1000;
}

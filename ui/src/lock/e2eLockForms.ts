// End-to-end test builds only: the forms the lock screen has drawn, in order, so a test can
// tell whether it ever showed the wrong one (a single frame no screenshot can catch).
declare const __QIRO_E2E__: boolean | undefined;

export function recordLockForm(form: 'create' | 'unlock'): void {
  if (typeof __QIRO_E2E__ === 'undefined' || !__QIRO_E2E__) return;
  const w = window as unknown as { __qiroLockForms?: string[] };
  const forms = (w.__qiroLockForms ??= []);
  if (forms[forms.length - 1] !== form) forms.push(form);
}

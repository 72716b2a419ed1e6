// Development only: a fake host so the page can be tried in a plain browser. Never bundled.
(() => {
  const params = new URLSearchParams(location.search);
  let stored = params.get('vault') === '1';
  let prefs = { theme: params.get('theme') === 'dark' ? 'dark' : 'light', hide: false, compact: false, showNext: false, sort: 'issuer', autoLock: 300 };
  const view = () => ({ version: 1, entries: [], prefs: { ...prefs } });
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  const handlers = {
    auth_start: async () => ({ hasVault: stored }),
    auth_submit: async ({ passphrase, confirmation }) => {
      await wait(600);
      if (!stored) {
        if (confirmation !== passphrase) throw new Error('Passphrases do not match');
        stored = true;
        return view();
      }
      if (passphrase !== 'correct horse battery staple') throw new Error('Could not unlock. Check your passphrase and backup.');
      return view();
    },
    auth_cancel: async () => null,
    auth_dispatch: async ({ action }) => {
      if (action.type === 'prefs') prefs = { ...prefs, ...action.prefs };
      return view();
    },
    auth_idle: async () => null,
    auth_lock: async () => null,
    norvo_window: async () => ({ maximized: false }),
  };
  const norvo = { postMessage: ({ cmd, args }) => (handlers[cmd] ? handlers[cmd](args) : Promise.reject(new Error(''))) };
  Object.defineProperty(window, 'webkit', { value: { messageHandlers: { norvo } }, configurable: true });
})();

// Development only: a fake host so the page can be tried in a plain browser. Never bundled.
(() => {
  const params = new URLSearchParams(location.search);
  let stored = params.get('vault') === '1';
  let prefs = {
    theme: params.get('theme') === 'dark' ? 'dark' : 'light',
    hide: false,
    compact: false,
    showNext: false,
    sort: 'issuer',
    autoLock: 300,
  };
  // `?entries=N` starts the vault with N made-up accounts.
  const made = Number(params.get('entries') ?? 0);
  const kinds = ['totp', 'totp', 'hotp', 'steam'];
  let entries = Array.from({ length: made }, (_, i) => ({
    id: `stub-${i}`,
    issuer: ['GitHub', 'Google', 'Proton', 'Steam'][i % 4],
    account: `user${i}@example.com`,
    type: kinds[i % 4],
    algorithm: 'SHA1',
    digits: kinds[i % 4] === 'steam' ? 5 : i % 5 === 1 ? 8 : 6,
    period: 30,
    counter: 0,
    created: '2026-01-01T00:00:00.000Z',
    note: '',
    tags: i % 3 === 0 ? ['Work'] : [],
    favorite: i % 7 === 0,
    deleted: false,
    order: i,
    used: 0,
    lastUsed: 0,
  }));
  let revision = 0;
  const view = () => ({
    version: 1,
    revision: ++revision,
    entries: entries.map((e) => ({ ...e })),
    prefs: { ...prefs },
  });
  // What the host answers a change with: here every entry, in the vault's order.
  const change = (before) => ({
    revision: ++revision,
    entries: entries.map((e) => ({ ...e })),
    removed: before.filter((id) => !entries.some((e) => e.id === id)),
    ids: entries.map((e) => e.id),
    prefs: { ...prefs },
  });
  const ids = () => entries.map((e) => e.id);
  const find = (id) => {
    const e = entries.find((x) => x.id === id);
    if (!e) throw new Error('Account no longer exists');
    return e;
  };
  // Not real codes: a number from the id and the time step, enough to watch them change.
  const fakeCode = (e, step) => {
    let h = step;
    for (const c of e.id) h = (h * 31 + c.charCodeAt(0)) >>> 0;
    if (e.type === 'steam')
      return Array.from({ length: 5 }, (_, k) => '23456789BCDFGHJKMNPQRTVWXY'[(h >>> (k * 3)) % 26]).join('');
    return String(h % 10 ** e.digits).padStart(e.digits, '0');
  };
  const stepAt = (e, ms) => (e.type === 'hotp' ? e.counter : Math.floor(ms / 1000 / e.period));
  const act = {
    favorite: (a) => {
      const e = find(a.id);
      e.favorite = !e.favorite;
    },
    delete: (a) => {
      find(a.id).deleted = true;
    },
    restore: (a) => {
      find(a.id).deleted = false;
    },
    purge: (a) => {
      find(a.id);
      entries = entries.filter((e) => e.id !== a.id);
    },
    advance: (a) => {
      find(a.id).counter++;
    },
    use: (a) => {
      const e = find(a.id);
      e.used++;
      e.lastUsed = a.at;
    },
    reorder: (a) => {
      a.ids.forEach((id, i) => {
        find(id).order = i;
      });
      prefs.sort = 'custom';
    },
    prefs: (a) => {
      prefs = { ...prefs, ...a.prefs };
    },
  };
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
      if (passphrase !== 'correct horse battery staple')
        throw new Error('Could not unlock. Check your passphrase and backup.');
      return view();
    },
    auth_cancel: async () => null,
    auth_dispatch: async ({ action }) => {
      await wait(150);
      const before = ids();
      act[action.type]?.(action);
      return change(before);
    },
    auth_codes: async ({ ids, at, next }) => {
      const shown = ids.map((id) => entries.find((e) => e.id === id && !e.deleted));
      return {
        codes: shown.map((e) => (e ? fakeCode(e, stepAt(e, at)) : null)),
        next: next ? shown.map((e) => (e && e.type !== 'hotp' ? fakeCode(e, stepAt(e, at) + 1) : null)) : null,
      };
    },
    auth_copy: async ({ id }) => {
      find(id);
      return null;
    },
    auth_entry_secret: async ({ id }) => {
      find(id);
      return 'JBSWY3DPEHPK3PXP';
    },
    auth_save_entry: async ({ mode, draft, secretText, tagsText }) => {
      await wait(400);
      if (secretText.trim() === '') throw new Error('Enter a setup key');
      if (draft.issuer.trim() === '' && draft.account.trim() === '') throw new Error('Enter a service or account name');
      const tags = tagsText
        .split(',')
        .map((t) => t.trim())
        .filter(Boolean);
      const before = ids();
      if (mode === 'edit') Object.assign(find(draft.id), draft, { tags });
      else
        entries.push({
          ...draft,
          id: `stub-${Date.now()}`,
          created: new Date().toISOString(),
          tags,
          deleted: false,
          order: entries.length,
          used: 0,
          lastUsed: 0,
        });
      return change(before);
    },
    auth_transfer_qr: async ({ id }) => {
      const e = find(id);
      const png =
        'data:image/svg+xml,' +
        encodeURIComponent(
          '<svg xmlns="http://www.w3.org/2000/svg" width="280" height="280"><rect width="280" height="280" fill="#fff"/><rect x="20" y="20" width="60" height="60"/><rect x="200" y="20" width="60" height="60"/><rect x="20" y="200" width="60" height="60"/></svg>',
        );
      return { png, issuer: e.issuer, account: e.account };
    },
    auth_clock: async () => ({ synchronized: params.get('sync') === '0' ? false : true }),
    auth_view: async () => view(),
    auth_idle: async () => null,
    auth_lock: async () => null,
    norvo_window: async () => ({ maximized: false }),
  };
  // As the host's command address: the JSON text of {cmd, args} in, the reply's JSON text out.
  const send = window.fetch.bind(window);
  window.fetch = async (url, init) => {
    if (String(url) !== 'norvo://localhost/invoke') return send(url, init);
    const { cmd, args } = JSON.parse(init.body);
    try {
      if (!handlers[cmd]) throw new Error('');
      const value = await handlers[cmd](args);
      return new Response(JSON.stringify(value === undefined ? null : value), { status: 200 });
    } catch (error) {
      return new Response(error.message, { status: 422 });
    }
  };
})();

// The theme first, so that every component's styles come after the document-wide defaults.
import './theme/theme.css';
import { render } from 'preact';
import { App } from './App';
import { invoke } from './bridge';
import { createSession } from './session/session';
import { wireSession } from './session/wire';
import { trackFocusSource } from './theme/focusSource';
import { applyTheme } from './theme/theme';

const session = createSession({
  invoke,
  now: () => Date.now(),
  isHidden: () => document.hidden,
  restart: () => location.reload(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  applyTheme: (theme) => applyTheme(theme),
});

trackFocusSource(window, document.documentElement);
const mount = document.getElementById('app') ?? document.body.appendChild(document.createElement('div'));
mount.id = 'app';
render(<App session={session} />, mount);
wireSession(session);
void session.start();

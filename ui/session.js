// The session and the sign-in screen: signing in and out, the remembered session, and
// the elements that do it (the sign-in form and the sign-out button).
import { el, failureText, onEnter } from './dom.js';
import { loadHistory, renderHistory, restoreHistory, setItemMakingRoom } from './history.js';
import { showScreen } from './screens.js';
import { failureDetail, isSendableToken, postJson } from './service.js';
import { forgetToken, recallToken, rememberToken } from './bridge/token-store.js';
import { offerUpdate } from './update-notice.js';

const USER_KEY = 'qov_user';
// Older builds kept the token as plain text in web storage under this key.
const LEGACY_TOKEN_KEY = 'qov_jwt';

// The in-memory session; both null when nobody is signed in.
export let sessionToken = null;
export let sessionUser = null;

// Wires the sign-in form (its button, Enter in the password field) and sign-out.
export function wireSession() {
  el('login-btn').addEventListener('click', signIn);
  onEnter(el('login-password'), signIn);
  el('logout-btn').addEventListener('click', signOut);
}

export async function signIn() {
  const username = el('login-username').value.trim();
  const password = el('login-password').value;
  const errorLine = el('login-error');
  const button = el('login-btn');
  errorLine.textContent = '';
  if (username === '' || password === '') {
    errorLine.textContent = 'Vyplňte uživatele i heslo.';
    return;
  }
  button.disabled = true;
  button.textContent = 'Přihlašuji…';
  try {
    const response = await postJson('/auth/login', { username, password });
    if (!response.ok) {
      throw new Error((await failureDetail(response)) ?? 'Přihlášení selhalo.');
    }
    const body = await response.json();
    // A 2xx answer without a token that can be sent back would open the main
    // screen with a session that cannot generate anything (or would put its
    // text into a header) and would be remembered as such; refuse it here
    // instead, before anything is stored.
    const token = body !== null && typeof body === 'object' ? body.access_token : undefined;
    if (!isSendableToken(token)) {
      throw new Error('Přihlášení selhalo.');
    }
    if (el('remember-me').checked) {
      await rememberToken(token);
      // The history may have filled the storage quota; the user name must
      // still be written, so older history entries give way to it.
      setItemMakingRoom(USER_KEY, username);
    } else {
      await forgetToken();
      localStorage.removeItem(USER_KEY);
    }
    localStorage.removeItem(LEGACY_TOKEN_KEY);
    // Set only now, so a sign-in that failed while remembering leaves no
    // half-made session in memory.
    sessionToken = token;
    sessionUser = username;
    enterMainScreen();
  } catch (error) {
    errorLine.textContent = failureText(error) || 'Chyba sítě.';
  } finally {
    button.disabled = false;
    button.textContent = 'Přihlásit se';
  }
}

// Fills the main screen for the signed-in user, shows it and offers an update.
export function enterMainScreen() {
  el('user-badge').textContent = sessionUser;
  loadHistory();
  renderHistory();
  restoreHistory();
  showScreen('main');
  offerUpdate();
}

export function signOut() {
  sessionToken = null;
  sessionUser = null;
  forgetToken().catch(() => {});
  localStorage.removeItem(USER_KEY);
  localStorage.removeItem(LEGACY_TOKEN_KEY);
  el('login-password').value = '';
  showScreen('login');
}

// Restores a remembered session at start-up: true when the main screen was
// entered. The token is not checked with the service here; a stale one is
// caught by the first generation (401).
export async function restoreSession() {
  const user = localStorage.getItem(USER_KEY);
  let token;
  try {
    token = await recallToken();
  } catch {
    token = null;
  }
  // A remembered value that cannot be sent as a token counts as none.
  if (!isSendableToken(token)) {
    token = null;
    const legacy = localStorage.getItem(LEGACY_TOKEN_KEY);
    if (isSendableToken(legacy)) {
      token = legacy;
      try {
        await rememberToken(legacy);
        localStorage.removeItem(LEGACY_TOKEN_KEY);
      } catch {
        // The store refused it: keep the plain item so the token is not lost.
      }
    }
  }
  if (!token || !user) return false;
  sessionToken = token;
  sessionUser = user;
  enterMainScreen();
  return true;
}

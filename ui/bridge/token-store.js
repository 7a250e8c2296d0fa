import { invoke } from './invoke.js';

// The host's protected store for the one remembered session token.
export function rememberToken(token) {
  return invoke('rememberToken', { token });
}

export async function recallToken() {
  const token = await invoke('recallToken');
  return token ?? null;
}

export function forgetToken() {
  return invoke('forgetToken');
}

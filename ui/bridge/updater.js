import { invoke, newChannel } from './invoke.js';

// Asks the host whether a newer version exists: null, or an UpdateInfo record
// marked available.
export async function checkForUpdate() {
  const info = await invoke('checkForUpdate', {});
  if (info == null) return null;
  info.available = true;
  return info;
}

// Downloads, verifies and installs the update. Progress goes to a channel with
// no listener, so it is dropped.
export function installUpdate(update) {
  return invoke('installUpdate', { rid: update.rid, onEvent: newChannel() });
}

import { invoke, newChannel } from './invoke.js';

// Asks the host whether a newer version exists: null, or an UpdateInfo record
// marked available.
export async function checkForUpdate() {
  const info = await invoke('checkForUpdate', {});
  if (info == null) return null;
  info.available = true;
  return info;
}

// Downloads, verifies and installs the update. `onEvent` (optional) receives the
// download's progress messages: {event: "Started", data: {contentLength}},
// {event: "Progress", data: {chunkLength}}, {event: "Finished"}.
export function installUpdate(update, onEvent) {
  const channel = newChannel();
  if (onEvent) channel.onmessage = onEvent;
  return invoke('installUpdate', { rid: update.rid, onEvent: channel });
}

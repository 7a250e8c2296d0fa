import { el, hide, show } from './dom.js';
import { hideDownloadProgress, showDownloadProgress } from './download-progress.js';
import { ask } from './bridge/dialog.js';
import { restartApp } from './bridge/process.js';
import { checkForUpdate, installUpdate } from './bridge/updater.js';

// Checks for a newer version and offers it in the banner and a native
// question. Silent when there is nothing to offer; failures only go to the
// console.
export async function offerUpdate() {
  try {
    const update = await checkForUpdate();
    if (!update || !update.available) return;
    el('update-text').textContent = `Je dostupná verze ${update.version}.`;
    show(el('update-banner'));
    el('update-btn').onclick = () => installOfferedUpdate(update);
    el('update-dismiss').onclick = () => hide(el('update-banner'));
    let question = `Je dostupná nová verze ${update.version}.`;
    if (update.body) question += '\n\n' + update.body;
    question += '\n\nChcete ji nainstalovat teď?';
    const install = await ask(question, {
      title: 'Aktualizace Velumo',
      kind: 'info',
      okLabel: 'Nainstalovat',
      cancelLabel: 'Později',
    });
    if (install) installOfferedUpdate(update);
  } catch (error) {
    console.warn('Update check failed:', error);
  }
}

// On success the host ends the program during installUpdate; if it returns,
// the program is restarted. A failure is shown in the banner and the button
// is enabled again for a retry with the same update.
export async function installOfferedUpdate(update) {
  const text = el('update-text');
  const button = el('update-btn');
  text.textContent = 'Stahuji a instaluji aktualizaci…';
  button.disabled = true;
  try {
    await installUpdate(update, showDownloadProgress());
    await restartApp();
  } catch (error) {
    const message = typeof error === 'string' ? error : (error?.message ?? String(error));
    hideDownloadProgress();
    text.textContent = 'Aktualizace selhala: ' + message;
    button.disabled = false;
  }
}

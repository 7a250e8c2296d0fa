import { el, hide, show } from './dom.js';

const count = (value) => (Number.isFinite(value) && value > 0 ? value : 0);

// "850 B", "420 kB", "12,4 MB": decimal units, a Czech decimal comma.
export function formatBytes(bytes) {
  if (bytes < 1e3) return bytes + ' B';
  if (bytes < 1e6) return Math.round(bytes / 1e3) + ' kB';
  return (bytes / 1e6).toFixed(1).replace('.', ',') + ' MB';
}

// The banner's progress bar and amount beside its (unchanged) text. Answers the
// listener for one download's messages: a bar with the percentage when the size is
// known, a moving bar and the bytes received so far otherwise. Messages that are not
// download events are ignored.
export function showDownloadProgress() {
  const bar = el('update-progress');
  const amount = el('update-amount');
  let total = 0;
  let received = 0;
  hideDownloadProgress();
  return (message) => {
    const data = message?.data;
    if (message?.event === 'Started') {
      total = count(data?.contentLength);
      received = 0;
      show(bar);
      show(amount);
    } else if (message?.event === 'Progress') {
      received += count(data?.chunkLength);
    } else if (message?.event === 'Finished') {
      if (total) received = total;
      bar.value = 1;
    } else {
      return;
    }
    if (total) {
      const share = Math.min(received / total, 1);
      bar.value = share;
      amount.textContent = Math.floor(share * 100) + '\u00a0%';
    } else {
      if (message.event !== 'Finished') bar.removeAttribute('value');
      amount.textContent = formatBytes(received);
    }
  };
}

export function hideDownloadProgress() {
  hide(el('update-progress'));
  hide(el('update-amount'));
}

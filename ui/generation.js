import { el, failureText, hide, onEnter, show } from './dom.js';
import { pictureDataUrl } from './data-url.js';
import { addToHistory } from './history.js';
import { noticeIfAway } from './notice.js';
import { currentPicture, showPicture } from './result-view.js';
import { clearStatusError, setStatus, setStatusBusy, setStatusError } from './status.js';
import { failureDetail, postJson } from './service.js';
import { sessionToken, signOut } from './session.js';

// The controllers of the requests under way. Cancelling aborts them all: the user
// sees one spinner, however many times Enter was pressed.
const running = new Set();

export const isGenerating = () => running.size > 0;

// Wires the prompt row (the button, Enter in the prompt field), the cancel button and
// "Znovu".
export function wireGeneration() {
  el('generate-btn').addEventListener('click', generatePicture);
  onEnter(el('prompt-input'), generatePicture);
  // A dropped file (the picture dragged back, say) is no description: its URL stays out.
  // Files come as a URI list without text; a dragged text or link carries text/plain.
  el('prompt-input').addEventListener('drop', (event) => {
    const types = event.dataTransfer?.types ?? [];
    if (types.includes('text/uri-list') && !types.includes('text/plain')) event.preventDefault();
  });
  el('cancel-btn').addEventListener('click', cancelGeneration);
  el('again-btn').addEventListener('click', generateAgain);
}

// "Znovu": a new generation from the prompt of the picture on screen (also one shown from
// the history), done the way the user would do it: the prompt goes into the field and
// "Generovat" is pressed, so every text and state of a generation follows, and nothing
// happens while "Generovat" is disabled.
export function generateAgain() {
  if (currentPicture === null) return;
  const again = el('again-btn');
  el('prompt-input').value = currentPicture.prompt;
  el('generate-btn').click();
  // The control hides while the generation runs; its focus goes to the picture beside it.
  if (document.activeElement === again) el('result-image').focus();
}

// "Znovu" can be pressed exactly when "Generovat" can.
function setBusy(busy) {
  el('generate-btn').disabled = busy;
  el('again-btn').disabled = busy;
}

export function cancelGeneration() {
  for (const controller of running) controller.abort();
}

// The model's name as the picture library keeps it: a text of up to 256 characters, else
// none (a longer name would keep the picture out of the library).
function keptModel(model) {
  return typeof model === 'string' && model !== '' && model.length <= 256 ? model : null;
}

export async function generatePicture() {
  const prompt = el('prompt-input').value.trim();
  clearStatusError();
  if (prompt === '') {
    setStatus('Napiš popis obrázku.');
    return;
  }
  setBusy(true);
  hide(el('save-btn'));
  hide(el('copy-btn'));
  hide(el('again-btn'));
  setStatusBusy('Generuji obrázek… (může trvat 10–30 s)');
  const controller = new AbortController();
  const { signal } = controller;
  running.add(controller);
  show(el('cancel-btn'));
  try {
    const response = await postJson('/generate-image', { prompt, aspect_ratio: '16:9' }, sessionToken, signal);
    // An answer that comes after the cancel is dropped, whatever it holds.
    if (signal.aborted) throw signal.reason;
    if (response.status === 401) {
      setStatus('Relace vypršela, přihlas se znovu.');
      signOut();
      return;
    }
    if (!response.ok) {
      throw new Error((await failureDetail(response)) ?? 'Server vrátil ' + response.status);
    }
    const data = await response.json();
    if (signal.aborted) throw signal.reason;
    // A successful status whose answer is not a picture is a failed generation:
    // nothing is shown or stored.
    const isRecord = data !== null && typeof data === 'object' && !Array.isArray(data);
    const dataUrl = isRecord ? pictureDataUrl(data.mime_type, data.base64) : null;
    if (dataUrl === null) throw new Error('Server vrátil neplatnou odpověď.');
    showPicture({ prompt, dataUrl });
    addToHistory({ prompt, dataUrl, ts: Date.now() }, keptModel(data.model));
    const model = data.model || 'imagen';
    const duration = data.response_ms || '?';
    setStatus(`Hotovo ✓  (model: ${model}, ${duration} ms)`);
    noticeIfAway('ready', prompt);
  } catch (error) {
    if (signal.aborted) {
      setStatus('Generování zrušeno.');
    } else {
      setStatusError('Chyba: ' + (failureText(error) || 'neznámá'));
      noticeIfAway('failed', prompt);
    }
  } finally {
    running.delete(controller);
    if (!isGenerating()) hide(el('cancel-btn'));
    setBusy(false);
  }
}

import { el, failureText, hide } from './dom.js';
import { pictureDataUrl } from './data-url.js';
import { addToHistory } from './history.js';
import { showPicture } from './result-view.js';
import { failureDetail, postJson } from './service.js';
import { sessionToken, signOut } from './session.js';

export async function generatePicture() {
  const prompt = el('prompt-input').value.trim();
  const status = el('status');
  const button = el('generate-btn');
  status.classList.remove('error');
  if (prompt === '') {
    status.textContent = 'Napiš popis obrázku.';
    return;
  }
  button.disabled = true;
  hide(el('save-btn'));
  const spinner = document.createElement('span');
  spinner.className = 'spinner';
  status.replaceChildren(spinner, ' Generuji obrázek… (může trvat 10–30 s)');
  try {
    const response = await postJson('/generate-image', { prompt, aspect_ratio: '16:9' }, sessionToken);
    if (response.status === 401) {
      status.textContent = 'Relace vypršela, přihlas se znovu.';
      signOut();
      return;
    }
    if (!response.ok) {
      throw new Error((await failureDetail(response)) ?? 'Server vrátil ' + response.status);
    }
    const data = await response.json();
    // A successful status whose answer is not a picture is a failed generation:
    // nothing is shown or stored.
    const isRecord = data !== null && typeof data === 'object' && !Array.isArray(data);
    const dataUrl = isRecord ? pictureDataUrl(data.mime_type, data.base64) : null;
    if (dataUrl === null) throw new Error('Server vrátil neplatnou odpověď.');
    showPicture({ prompt, dataUrl });
    addToHistory({ prompt, dataUrl, ts: Date.now() });
    const model = data.model || 'imagen';
    const duration = data.response_ms || '?';
    status.textContent = `Hotovo ✓  (model: ${model}, ${duration} ms)`;
  } catch (error) {
    status.textContent = 'Chyba: ' + (failureText(error) || 'neznámá');
    status.classList.add('error');
  } finally {
    button.disabled = false;
  }
}

// Client of the remote image service: JSON POSTs to the configured origin.
/* global __VELUMO_SERVICE_BASE_URL__ */
export const serviceBaseUrl = __VELUMO_SERVICE_BASE_URL__;

export function postJson(path, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token !== undefined) headers.Authorization = 'Bearer ' + token;
  return fetch(serviceBaseUrl + path, { method: 'POST', headers, body: JSON.stringify(body) });
}

// The "detail" text of a failed answer, or null when the body has none. A body
// that is not JSON counts as having none; a detail that is a list or an object
// is shown as its text conversion.
export async function failureDetail(response) {
  let body;
  try {
    body = await response.json();
  } catch {
    return null;
  }
  const detail = body && typeof body === 'object' ? body.detail : undefined;
  if (detail === undefined || detail === null) return null;
  const text = String(detail);
  return text === '' ? null : text;
}

// Client of the remote image service: JSON POSTs to the configured origin.
/* global __VELUMO_SERVICE_BASE_URL__ */
export const serviceBaseUrl = __VELUMO_SERVICE_BASE_URL__;

// The longest token taken; real ones (JWTs included) are well under 1 KiB.
const TOKEN_MAX_LENGTH = 16 * 1024;
const VISIBLE_ASCII = /^[\x21-\x7e]+$/;

// Whether a token can be sent as it is after "Bearer " in an Authorization header:
// text of 1 to TOKEN_MAX_LENGTH visible ASCII characters (no space, no control
// character, nothing beyond ASCII), which holds every token68 and every JWT. Any other
// value would be refused by the request or change its meaning, so it is not a token.
export function isSendableToken(token) {
  return typeof token === 'string' && token.length <= TOKEN_MAX_LENGTH && VISIBLE_ASCII.test(token);
}

// `signal` (an AbortSignal, optional) stops the request and the reading of its answer.
export function postJson(path, body, token, signal) {
  const headers = { 'Content-Type': 'application/json' };
  if (token !== undefined) headers.Authorization = 'Bearer ' + token;
  return fetch(serviceBaseUrl + path, { method: 'POST', headers, body: JSON.stringify(body), signal });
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

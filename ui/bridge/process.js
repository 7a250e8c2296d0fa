import { invoke } from './invoke.js';

export function restartApp() {
  return invoke('restartApp');
}

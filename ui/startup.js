export function startUp() {}

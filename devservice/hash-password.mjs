#!/usr/bin/env node
// Prints a user entry for the "users" list of the devservice config file.
// Usage: node devservice/hash-password.mjs USERNAME            (password read from stdin)
//        node devservice/hash-password.mjs USERNAME PASSWORD
import { makeUserEntry } from './passwords.mjs';

async function readStdin() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8').replace(/\r?\n$/, '');
}

const [username, passwordArg] = process.argv.slice(2);
if (!username) {
  process.stderr.write('usage: hash-password.mjs USERNAME [PASSWORD]  (password from stdin when omitted)\n');
  process.exit(2);
}
const password = passwordArg ?? await readStdin();
if (password === '') {
  process.stderr.write('hash-password: empty password\n');
  process.exit(2);
}
process.stdout.write(JSON.stringify(await makeUserEntry(username, password)) + '\n');

#!/usr/bin/env node
// The local stand-in for the remote image service, over HTTPS.
// Usage: node devservice/server.mjs --config devservice/config.json --certs OUTDIR
//          [--port N] [--host ADDRESS] [--control] [--quiet]
// Prints "devservice listening on https://localhost:PORT" once it listens.
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { loadConfig, ConfigError } from './config.mjs';
import { createService } from './service.mjs';

const USAGE = 'usage: server.mjs --config FILE --certs DIR [--port N] [--host ADDRESS] [--control] [--quiet]';

function fail(message) {
  process.stderr.write(`devservice: ${message}\n${USAGE}\n`);
  process.exit(2);
}

let args;
try {
  ({ values: args } = parseArgs({
    options: {
      config: { type: 'string' },
      certs: { type: 'string' },
      port: { type: 'string', default: '8443' },
      host: { type: 'string', default: '127.0.0.1' },
      control: { type: 'boolean', default: false },
      quiet: { type: 'boolean', default: false },
      help: { type: 'boolean', default: false },
    },
  }));
} catch (err) {
  fail(err.message);
}
if (args.help) {
  process.stdout.write(`${USAGE}\n`);
  process.exit(0);
}
if (!args.config || !args.certs) fail('--config and --certs are required');
const port = Number(args.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`bad port "${args.port}"`);

let config;
try {
  config = loadConfig(args.config);
} catch (err) {
  if (err instanceof ConfigError) fail(err.message);
  throw err;
}

let tls;
try {
  tls = {
    key: fs.readFileSync(path.join(args.certs, 'localhost.key')),
    cert: fs.readFileSync(path.join(args.certs, 'localhost.crt')),
  };
} catch (err) {
  fail(`cannot read the certificate (run devservice/setup.sh ${args.certs}): ${err.message}`);
}

const log = args.quiet ? () => {} : (line) => process.stderr.write(`devservice: ${line}\n`);
const service = createService({ config, control: args.control, log });
const server = https.createServer({ ...tls, minVersion: 'TLSv1.2' }, service.handler);

server.on('error', (err) => {
  process.stderr.write(`devservice: ${err.message}\n`);
  process.exit(1);
});
server.listen(port, args.host, () => {
  const actual = server.address().port;
  service.setPort(actual);
  if (args.control) log('control API enabled');
  process.stdout.write(`devservice listening on https://localhost:${actual}\n`);
});

function shutdown() {
  server.close();
  server.closeAllConnections();
  process.exit(0);
}
process.on('SIGTERM', shutdown);
process.on('SIGINT', shutdown);

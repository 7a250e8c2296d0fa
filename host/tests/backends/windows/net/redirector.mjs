#!/usr/bin/env node
// An HTTPS server for the WinHTTP client's redirect cases, with the dev service's
// certificate (trusted like the dev service itself): GET /to?url=U answers 302 with
// Location U; anything else 404. Prints "redirector listening on https://localhost:PORT"
// once it listens. Usage: redirector.mjs CERTS_DIR
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';

const certs = process.argv[2];
const server = https.createServer(
  {
    key: fs.readFileSync(path.join(certs, 'localhost.key')),
    cert: fs.readFileSync(path.join(certs, 'localhost.crt')),
    minVersion: 'TLSv1.2',
  },
  (req, res) => {
    const url = new URL(req.url, 'https://localhost');
    if (url.pathname === '/to' && url.searchParams.has('url')) {
      res.writeHead(302, { Location: url.searchParams.get('url'), 'Content-Length': 0 });
    } else {
      res.writeHead(404, { 'Content-Length': 0 });
    }
    res.end();
  },
);
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`redirector listening on https://localhost:${server.address().port}\n`);
});
process.on('SIGTERM', () => process.exit(0));

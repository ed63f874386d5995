#!/usr/bin/env node
// Serves the engine check on 127.0.0.1: the page and its script from this folder, Phaser and
// PixiJS from NODE_MODULES, and the atlas folders of exports, each under the name of the export's
// folder (EXPORT/atlas/walking.json as /EXPORT/walking.json). Prints the port it listens on as
// its first line; the page posts its report to /report, which is written to REPORT_FILE, and the
// server ends. It also ends, with status 3, when no report has come after LIMIT_SECONDS.
//   usage: node server.js NODE_MODULES REPORT_FILE LIMIT_SECONDS ATLAS_DIR...
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const [modules, reportFile, limit, ...atlasDirs] = process.argv.slice(2);
if (!modules || !reportFile || !limit || atlasDirs.length === 0) {
  console.error('usage: server.js NODE_MODULES REPORT_FILE LIMIT_SECONDS ATLAS_DIR...');
  process.exit(2);
}
const sets = new Map(atlasDirs.map((dir) => [path.basename(path.dirname(path.resolve(dir))), dir]));

const files = {
  '/': [path.join(__dirname, 'check.html'), 'text/html'],
  '/check.js': [path.join(__dirname, 'check.js'), 'text/javascript'],
  '/lib/phaser.js': [path.join(modules, 'phaser/dist/phaser.min.js'), 'text/javascript'],
  '/lib/pixi.js': [path.join(modules, 'pixi.js/dist/pixi.min.js'), 'text/javascript'],
};
const types = { '.png': 'image/png', '.json': 'application/json' };

// The atlases' first pages: NAME.json, not NAME-1.json.
function atlasNames(atlasDir) {
  return fs
    .readdirSync(atlasDir)
    .filter((f) => /^[a-z]+\.json$/.test(f))
    .map((f) => f.slice(0, -'.json'.length))
    .sort();
}

function send(response, status, type, body) {
  response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
  response.end(body);
}

const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://127.0.0.1');
  if (request.method === 'POST' && url.pathname === '/report') {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      fs.writeFileSync(reportFile, Buffer.concat(chunks));
      send(response, 200, 'text/plain', 'ok');
      server.close();
      process.exit(0);
    });
    return;
  }
  if (url.pathname === '/atlases') {
    send(response, 200, 'application/json', JSON.stringify([...sets.keys()]));
    return;
  }
  const listing = /^\/atlases\/([a-z0-9-]+)$/.exec(url.pathname);
  if (listing && sets.has(listing[1])) {
    send(response, 200, 'application/json', JSON.stringify(atlasNames(sets.get(listing[1]))));
    return;
  }
  let file = files[url.pathname];
  const atlas = /^\/([a-z0-9-]+)\/([a-z0-9-]+\.(png|json))$/.exec(url.pathname);
  if (atlas && sets.has(atlas[1])) {
    file = [path.join(sets.get(atlas[1]), atlas[2]), types['.' + atlas[3]]];
  }
  if (!file || !fs.existsSync(file[0])) {
    send(response, 404, 'text/plain', 'not found');
    return;
  }
  send(response, 200, file[1], fs.readFileSync(file[0]));
});

server.listen(0, '127.0.0.1', () => {
  console.log(server.address().port);
});
setTimeout(() => {
  console.error(`no report after ${limit} s`);
  process.exit(3);
}, Number(limit) * 1000).unref();

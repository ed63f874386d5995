#!/usr/bin/env node
// Runs the Khronos glTF validator on one .glb or .gltf file (its buffers embedded) and prints its
// report's messages. Exits 0 only when there is no error and no warning.
//   usage: node tools/validate_gltf.js NODE_MODULES_DIR FILE
'use strict';
const fs = require('fs');
const path = require('path');

const [modules, file] = process.argv.slice(2);
if (!modules || !file) {
  console.error('usage: validate_gltf.js NODE_MODULES_DIR FILE');
  process.exit(2);
}
const validator = require(path.resolve(modules, 'gltf-validator'));

validator
  .validateBytes(new Uint8Array(fs.readFileSync(file)), {
    maxIssues: 0,
    externalResourceFunction: (uri) => Promise.reject(new Error('no external resources: ' + uri)),
  })
  .then((report) => {
    const issues = report.issues;
    for (const m of issues.messages) {
      const level = ['error', 'warning', 'info', 'hint'][m.severity] || m.severity;
      console.log(`${level}: ${m.code} ${m.pointer || ''} ${m.message}`);
    }
    console.log(
      `${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
        `${issues.numInfos} infos, ${issues.numHints} hints`
    );
    process.exit(issues.numErrors === 0 && issues.numWarnings === 0 ? 0 : 1);
  })
  .catch((error) => {
    console.error(`${file}: the validator failed: ${error}`);
    process.exit(2);
  });

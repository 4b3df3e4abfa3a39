#!/usr/bin/env node
// A stand-in for velmoc-lsp that answers with known messages: it reads the
// framed JSON-RPC messages of its standard input, writes each one (and its
// own command line) as a JSON line to the file VELMOC_STAND_IN_LOG names,
// and answers every request of the client's with a fixed result. For each
// score opened or changed it publishes one error per "@v5" in the text (at
// the "@v5", as the checker words it); a score holding "EXIT" makes it exit
// with status 3 at once, as a server that fails would.
'use strict';

const fs = require('fs');

const log = process.env.VELMOC_STAND_IN_LOG;
const record = (entry) => fs.appendFileSync(log, JSON.stringify(entry) + '\n');
record({ argv: process.argv.slice(2) });

function send(message) {
    const body = Buffer.from(JSON.stringify(message), 'utf8');
    process.stdout.write(`Content-Length: ${body.length}\r\n\r\n`);
    process.stdout.write(body);
}

const range = (line, start, end) => ({
    start: { line, character: start },
    end: { line, character: end },
});

function publish(uri, text) {
    if (text.includes('EXIT')) {
        process.exit(3);
    }
    const diagnostics = [];
    text.split('\n').forEach((line, n) => {
        for (let at = line.indexOf('@v5'); at >= 0; at = line.indexOf('@v5', at + 1)) {
            diagnostics.push({
                range: range(n, at, at + 3),
                severity: 1,
                source: 'velmoc-check',
                code: 'undefined-envelope',
                message: 'volume envelope @V5 is not defined',
            });
        }
    });
    send({ jsonrpc: '2.0', method: 'textDocument/publishDiagnostics',
           params: { uri, diagnostics } });
}

const RESULTS = {
    initialize: () => ({
        capabilities: {
            textDocumentSync: { openClose: true, change: 1 },
            hoverProvider: true,
            completionProvider: { triggerCharacters: ['@', '#'] },
            definitionProvider: true,
            documentSymbolProvider: true,
        },
        serverInfo: { name: 'stand-in', version: '0.1' },
    }),
    shutdown: () => null,
    'textDocument/hover': (p) => ({
        contents: { kind: 'markdown', value: '**v** n: volume' },
        range: range(p.position.line, p.position.character, p.position.character + 1),
    }),
    'textDocument/completion': () => ({
        isIncomplete: false,
        items: [
            { label: '@v', kind: 14, detail: 'volume envelope', insertText: '@v' },
            { label: '@V0', kind: 21, insertText: '@V${1:0}', insertTextFormat: 2 },
        ],
    }),
    'textDocument/definition': (p) => [{ uri: p.textDocument.uri, range: range(0, 0, 3) }],
    'textDocument/documentSymbol': () => [{
        name: 'A',
        detail: 'track',
        kind: 2,
        range: range(1, 0, 7),
        selectionRange: range(1, 0, 1),
        children: [{ name: '@V0', kind: 14, range: range(0, 0, 12), selectionRange: range(0, 0, 3) }],
    }],
};

function receive(message) {
    record(message);
    if (message.method === undefined) {
        return; // the answer to a request of ours
    }
    const params = message.params || {};
    if (message.id !== undefined) {
        send({ jsonrpc: '2.0', id: message.id, result: RESULTS[message.method](params) });
        return;
    }
    switch (message.method) {
    case 'initialized':
        send({ jsonrpc: '2.0', method: 'window/logMessage',
               params: { type: 3, message: 'stand-in: ready' } });
        send({ jsonrpc: '2.0', id: 'register-1', method: 'client/registerCapability',
               params: { registrations: [] } });
        break;
    case 'textDocument/didOpen':
        publish(params.textDocument.uri, params.textDocument.text);
        break;
    case 'textDocument/didChange':
        publish(params.textDocument.uri, params.contentChanges[0].text);
        break;
    case 'exit':
        process.exit(0);
        break;
    default:
        break;
    }
}

let buffer = Buffer.alloc(0);
process.stdin.on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
        const end = buffer.indexOf('\r\n\r\n');
        if (end < 0) {
            return;
        }
        const length = Number(/Content-Length: (\d+)/.exec(buffer.subarray(0, end).toString())[1]);
        if (buffer.length < end + 4 + length) {
            return;
        }
        const body = buffer.subarray(end + 4, end + 4 + length).toString('utf8');
        buffer = buffer.subarray(end + 4 + length);
        receive(JSON.parse(body));
    }
});
process.stdin.on('end', () => process.exit(1));

// The language client of contrib/vscode/extension.js, loaded with a
// stand-in `vscode` module (fake_vscode.js): its framing, and whole
// sessions against a stand-in server (stand_in_server.js) that answers
// with known messages and logs what it receives, and, when the path of a
// built velmoc-lsp is given and the program is there, against the real
// server.
//     VELMOC_LSP=build/velmoc-lsp node --test client_test.js
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const Module = require('node:module');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');

const vscode = require('./fake_vscode.js');
const load = Module._load;
Module._load = function loadWithFakeVscode(request, ...rest) {
    return request === 'vscode' ? vscode : load.call(this, request, ...rest);
};
const extension = require('../../../contrib/vscode/extension.js');

const STAND_IN = path.join(__dirname, 'stand_in_server.js');
const realServer = process.env.VELMOC_LSP;

extension.tuning.restartDelayMs = 20;
extension.tuning.maxRestarts = 2;
extension.tuning.stopTimeoutMs = 2000;

// --- Helpers -------------------------------------------------------------

function scratch() {
    return fs.mkdtempSync(path.join(os.tmpdir(), 'velmoc-vscode-'));
}

function document(uri, text, version = 1, languageId = 'velmoc') {
    return { uri: vscode.Uri.parse(uri), languageId, version, getText: () => text };
}

async function until(what, condition, ms = 5000) {
    const end = Date.now() + ms;
    while (!condition()) {
        if (Date.now() > end) {
            throw new Error(`timed out waiting for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 10));
    }
}

// The messages the stand-in server received, each of its starts as {argv}.
function received(log) {
    if (!fs.existsSync(log)) {
        return [];
    }
    return fs.readFileSync(log, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
}

function fresh(settings) {
    const r = vscode.recorded;
    r.settings = settings;
    r.output.length = 0;
    r.messages.length = 0;
    r.collections.length = 0;
    vscode.workspace.textDocuments = [];
    return { subscriptions: [] };
}

const provider = (kind) => vscode.recorded.providers[kind].provider;

// --- Framing -----------------------------------------------------------------

test('a message is framed by its length in bytes and read back in any pieces', () => {
    const message = { jsonrpc: '2.0', id: 7, method: 'x', params: { text: 'o4 c — ド' } };
    const framed = extension.encodeMessage(message);
    const body = Buffer.from(JSON.stringify(message), 'utf8');
    assert.equal(framed.toString('utf8'),
                 `Content-Length: ${body.length}\r\n\r\n${JSON.stringify(message)}`);
    assert.ok(body.length > JSON.stringify(message).length, 'the length counts bytes');

    const reader = new extension.MessageReader();
    const got = [];
    for (const byte of Buffer.concat([framed, framed])) {
        got.push(...reader.feed(Buffer.from([byte])));
    }
    assert.deepEqual(got, [message, message]);

    const whole = new extension.MessageReader();
    const other = { jsonrpc: '2.0', method: 'y' };
    const both = Buffer.concat([extension.encodeMessage(other), framed]);
    assert.deepEqual(whole.feed(both), [other, message]);
    assert.deepEqual(whole.feed(Buffer.from('content-length: 2\r\n\r\n{}')), [{}]);
    assert.throws(() => whole.feed(Buffer.from('Content-Type: x\r\n\r\n')), /Content-Length/);
});

// --- Against the stand-in server ---------------------------------------------

test('a session with the stand-in server', async () => {
    const dir = scratch();
    const log = path.join(dir, 'received.jsonl');
    process.env.VELMOC_STAND_IN_LOG = log;
    const context = fresh({ 'velmoc.serverPath': STAND_IN, 'velmoc.legacy': true });
    const uri = 'file:///work/song.mml';
    const text = '@V0 = { 15 }\nA @v5 c @v0 d\n';
    const song = document(uri, text);
    vscode.workspace.textDocuments.push(song);

    assert.equal(await extension.activate(context), true);
    const [collection] = vscode.recorded.collections;
    assert.equal(collection.name, 'velmoc');

    // Initialized with the legacy profile, both ways, then the open score.
    await until('the diagnostics', () => collection.get(song.uri) !== undefined);
    const first = received(log);
    assert.deepEqual(first[0], { argv: ['--legacy'] });
    assert.equal(first[1].method, 'initialize');
    assert.deepEqual(first[1].params.initializationOptions, { profile: 'legacy' });
    assert.equal(first[2].method, 'initialized');
    assert.deepEqual(first.find((m) => m.method === 'textDocument/didOpen').params.textDocument,
                     { uri, languageId: 'velmoc', version: 1, text });
    const [d] = collection.get(song.uri);
    assert.equal(d.message, 'volume envelope @V5 is not defined');
    assert.equal(d.severity, vscode.DiagnosticSeverity.Error);
    assert.equal(d.source, 'velmoc-check');
    assert.equal(d.code, 'undefined-envelope');
    assert.deepEqual([d.range.start.line, d.range.start.character, d.range.end.character],
                     [1, 2, 5]);
    // The server's request is answered, its log line shown.
    await until('the answer to the registration',
                () => received(log).some((m) => m.id === 'register-1'));
    assert.equal(received(log).find((m) => m.id === 'register-1').result, null);
    assert.ok(vscode.recorded.output.includes('stand-in: ready\n'));

    // A change sends the whole text; its diagnostics replace the others.
    const changed = document(uri, 'A @v0 c\nB @v5 @v5\n', 2);
    vscode.workspace.onDidChangeTextDocument.fire({ document: changed });
    await until('the new diagnostics', () => collection.get(song.uri).length === 2);
    const change = received(log).find((m) => m.method === 'textDocument/didChange');
    assert.deepEqual(change.params, {
        textDocument: { uri, version: 2 },
        contentChanges: [{ text: 'A @v0 c\nB @v5 @v5\n' }],
    });
    assert.deepEqual(collection.get(song.uri).map((x) => x.range.start.character), [2, 6]);

    // A file of another language is not the server's.
    vscode.workspace.onDidOpenTextDocument.fire(document('file:///work/notes.txt', 'x', 1,
                                                         'plaintext'));

    // Hover, completion, definition and symbols are asked of the server.
    const position = new vscode.Position(1, 3);
    const hover = await provider('hover').provideHover(changed, position);
    assert.equal(hover.contents[0].value, '**v** n: volume');
    assert.deepEqual([hover.range.start.character, hover.range.end.character], [3, 4]);
    assert.deepEqual(vscode.recorded.triggers.completion, ['@', '#']);
    const list = await provider('completion').provideCompletionItems(changed, position);
    assert.equal(list.isIncomplete, false);
    assert.deepEqual(list.items.map((i) => [i.label, i.kind]), [['@v', 13], ['@V0', 20]]);
    assert.equal(list.items[0].detail, 'volume envelope');
    assert.equal(list.items[0].insertText, '@v');
    assert.equal(list.items[1].insertText.value, '@V${1:0}');
    const [location] = await provider('definition').provideDefinition(changed, position);
    assert.equal(location.uri.toString(), uri);
    assert.deepEqual([location.range.start.line, location.range.end.character], [0, 3]);
    const [track] = await provider('symbols').provideDocumentSymbols(changed);
    assert.deepEqual([track.name, track.detail, track.kind], ['A', 'track', 1]);
    assert.deepEqual(track.children.map((c) => [c.name, c.kind]), [['@V0', 13]]);
    const asked = received(log).filter((m) => m.id !== undefined && m.method !== undefined)
        .map((m) => [m.method, m.params.position]);
    assert.deepEqual(asked.slice(1), [
        ['textDocument/hover', { line: 1, character: 3 }],
        ['textDocument/completion', { line: 1, character: 3 }],
        ['textDocument/definition', { line: 1, character: 3 }],
        ['textDocument/documentSymbol', undefined],
    ]);

    // Closing the score tells the server and drops its diagnostics.
    vscode.workspace.textDocuments = [];
    vscode.workspace.onDidCloseTextDocument.fire(changed);
    await until('the close', () => received(log).some((m) => m.method === 'textDocument/didClose'));
    assert.equal(collection.get(song.uri), undefined);
    assert.equal(received(log).filter((m) => m.method === 'textDocument/didOpen').length, 1,
                 'only the score was opened');

    // A server that exits is started again, and the open scores opened
    // again; one that keeps exiting is left stopped, and the user told.
    const crash = document('file:///work/crash.mml', 'A c EXIT\n');
    vscode.workspace.textDocuments.push(crash);
    vscode.workspace.onDidOpenTextDocument.fire(crash);
    await until('the message that the server stopped', () => vscode.recorded.messages.length > 0);
    const starts = received(log).filter((m) => m.argv !== undefined).length;
    assert.equal(starts, 1 + extension.tuning.maxRestarts);
    const [[kind, message]] = vscode.recorded.messages;
    assert.equal(kind, 'error');
    assert.match(message, /stopped \(exit status 3\) 3 times/);
    assert.ok(vscode.recorded.output.some((l) => l.includes('not started again')));

    // The restart command starts it again.
    vscode.workspace.textDocuments = [song];
    assert.equal(await vscode.recorded.commands['velmoc.restartServer'](), true);
    await until('the score opened again', () => collection.get(song.uri) !== undefined);
    assert.equal(received(log).filter((m) => m.argv !== undefined).length, starts + 1);

    // Deactivation shuts the server down and makes it exit.
    await extension.deactivate();
    const last = received(log).slice(-2).map((m) => m.method);
    assert.deepEqual(last, ['shutdown', 'exit']);
    fs.rmSync(dir, { recursive: true, force: true });
});

test('a server that cannot be started is named, with the setting to change', async () => {
    const context = fresh({ 'velmoc.serverPath': '/nonexistent/velmoc-lsp' });
    assert.equal(await extension.activate(context), false);
    await until('the message', () => vscode.recorded.messages.length > 0);
    const [[kind, message]] = vscode.recorded.messages;
    assert.equal(kind, 'error');
    assert.match(message, /\/nonexistent\/velmoc-lsp was not found/);
    assert.match(message, /velmoc\.serverPath/);
    const hover = await provider('hover').provideHover(document('file:///x.mml', 'A c'),
                                                        new vscode.Position(0, 0));
    assert.equal(hover, undefined);
    await extension.deactivate();
});

// --- Against the real server ---------------------------------------------------

test('a session with velmoc-lsp', { skip: realServer && fs.existsSync(realServer)
                                        ? false
                                        : 'velmoc-lsp is not built' }, async () => {
    const dir = scratch();
    const context = fresh({ 'velmoc.serverPath': realServer });
    const uri = `file://${dir}/song.mml`;
    const song = document(uri, '@V0 = { 15 }\nA @v5 c @v0 d\n');
    vscode.workspace.textDocuments.push(song);
    assert.equal(await extension.activate(context), true);
    const [collection] = vscode.recorded.collections;
    await until('the diagnostics', () => collection.get(song.uri) !== undefined);
    const [d] = collection.get(song.uri);
    assert.match(d.message, /^volume envelope @V5 is not defined/);
    assert.equal(d.severity, vscode.DiagnosticSeverity.Error);
    assert.deepEqual([d.range.start.line, d.range.start.character, d.range.end.character],
                     [1, 2, 5]);

    // "@v0" (line 2, column 9) goes to the definition of @V0 on line 1.
    const [location] = await provider('definition').provideDefinition(song,
                                                                       new vscode.Position(1, 9));
    assert.equal(location.uri.toString(), uri);
    assert.equal(location.range.start.line, 0);
    const symbols = await provider('symbols').provideDocumentSymbols(song);
    assert.ok(symbols.some((s) => s.name === '@V0'), 'the outline names @V0');
    // Hover shows the language reference's entry, where the server found
    // the reference (it says in its log whether it did).
    const hover = await provider('hover').provideHover(song, new vscode.Position(1, 3));
    if (hover !== undefined) {
        assert.match(hover.contents[0].value, /@v/);
    } else {
        assert.ok(vscode.recorded.output.some((l) => l.includes('no language reference')));
    }

    // Mended, the score has no diagnostics left.
    vscode.workspace.onDidChangeTextDocument.fire({
        document: document(uri, '@V0 = { 15 }\nA @v0 c\n', 2),
    });
    await until('no diagnostics', () => collection.get(song.uri).length === 0);
    await extension.deactivate();
    fs.rmSync(dir, { recursive: true, force: true });
});

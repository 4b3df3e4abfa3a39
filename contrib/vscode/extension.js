// The velmoc language client: starts the language server velmoc-lsp as a
// child process and speaks the Language Server Protocol with it over the
// child's standard input and output, each JSON-RPC message framed by a
// Content-Length header. It hands the server every velmoc score opened,
// changed (the full text) and closed, shows the diagnostics it publishes,
// and forwards hover, completion, go to definition and the outline to it.
// A server that exits is started again (a few times, then the user is told
// why it stopped). Plain CommonJS: only the `vscode` module and Node's own.
'use strict';

const childProcess = require('child_process');

const LANGUAGE = 'velmoc';

// How the client waits and retries; the tests shorten the delays.
const tuning = {
    restartDelayMs: 1000, // after an unexpected exit, before the next start
    maxRestarts: 4, // within restartWindowMs; after that the server stays stopped
    restartWindowMs: 3 * 60 * 1000,
    stopTimeoutMs: 2000, // for the answer to "shutdown" and the exit that follows
};

// --- Framing -------------------------------------------------------------

// One message as the server reads it: a header with the body's length in
// bytes, an empty line, and the JSON body in UTF-8.
function encodeMessage(message) {
    const body = Buffer.from(JSON.stringify(message), 'utf8');
    return Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`, 'ascii'), body]);
}

// Cuts the bytes of a stream into message bodies, whatever pieces they come in.
class MessageReader {
    constructor() {
        this.buffer = Buffer.alloc(0);
    }

    // Takes the next bytes; returns the messages they complete, parsed, and
    // throws on a header without a length or a body that is no JSON.
    feed(chunk) {
        this.buffer = Buffer.concat([this.buffer, chunk]);
        const messages = [];
        for (;;) {
            const headerEnd = this.buffer.indexOf('\r\n\r\n');
            if (headerEnd < 0) {
                return messages;
            }
            const header = this.buffer.subarray(0, headerEnd).toString('ascii');
            const length = /^content-length: *(\d+) *$/im.exec(header);
            if (length === null) {
                this.buffer = this.buffer.subarray(headerEnd + 4);
                throw new Error(`a message header without Content-Length: ${header}`);
            }
            const start = headerEnd + 4;
            const end = start + Number(length[1]);
            if (this.buffer.length < end) {
                return messages;
            }
            const body = this.buffer.subarray(start, end).toString('utf8');
            this.buffer = this.buffer.subarray(end);
            messages.push(JSON.parse(body));
        }
    }
}

// --- Between the protocol's shapes and VS Code's -------------------------

function toPosition(vscode, p) {
    return new vscode.Position(p.line, p.character);
}

function toRange(vscode, r) {
    return new vscode.Range(toPosition(vscode, r.start), toPosition(vscode, r.end));
}

function fromPosition(position) {
    return { line: position.line, character: position.character };
}

// The protocol's severities run from 1 (error) to 4 (hint), VS Code's from 0.
function toSeverity(vscode, severity) {
    const severities = [
        vscode.DiagnosticSeverity.Error,
        vscode.DiagnosticSeverity.Warning,
        vscode.DiagnosticSeverity.Information,
        vscode.DiagnosticSeverity.Hint,
    ];
    return severities[(severity || 1) - 1] ?? vscode.DiagnosticSeverity.Error;
}

function toDiagnostic(vscode, d) {
    const diagnostic = new vscode.Diagnostic(toRange(vscode, d.range), d.message,
                                             toSeverity(vscode, d.severity));
    if (d.source !== undefined) {
        diagnostic.source = d.source;
    }
    if (d.code !== undefined) {
        diagnostic.code = d.code;
    }
    return diagnostic;
}

// MarkupContent, a MarkedString or a list of them, as Markdown.
function toMarkdown(vscode, contents) {
    if (contents === undefined || contents === null) {
        return undefined;
    }
    if (Array.isArray(contents)) {
        return new vscode.MarkdownString(
            contents.map((c) => toMarkdown(vscode, c).value).join('\n\n'));
    }
    if (typeof contents === 'string') {
        return new vscode.MarkdownString(contents);
    }
    if (contents.kind === 'plaintext') {
        return new vscode.MarkdownString().appendText(contents.value);
    }
    if (contents.language !== undefined) {
        return new vscode.MarkdownString().appendCodeblock(contents.value, contents.language);
    }
    return new vscode.MarkdownString(contents.value);
}

function toHover(vscode, h) {
    if (!h || h.contents === undefined) {
        return undefined;
    }
    const range = h.range ? toRange(vscode, h.range) : undefined;
    return new vscode.Hover(toMarkdown(vscode, h.contents), range);
}

const SNIPPET_FORMAT = 2;

// The protocol's kinds count from 1, VS Code's (in the same order) from 0.
function toCompletionItem(vscode, c) {
    const item = new vscode.CompletionItem(c.label,
                                           c.kind !== undefined ? c.kind - 1 : undefined);
    if (c.detail !== undefined) {
        item.detail = c.detail;
    }
    if (c.documentation !== undefined) {
        item.documentation = toMarkdown(vscode, c.documentation);
    }
    if (c.sortText !== undefined) {
        item.sortText = c.sortText;
    }
    if (c.filterText !== undefined) {
        item.filterText = c.filterText;
    }
    const text = c.textEdit ? c.textEdit.newText : c.insertText;
    if (text !== undefined) {
        item.insertText = c.insertTextFormat === SNIPPET_FORMAT ? new vscode.SnippetString(text)
                                                                : text;
    }
    if (c.textEdit && c.textEdit.range) {
        item.range = toRange(vscode, c.textEdit.range);
    }
    return item;
}

function toCompletionList(vscode, result) {
    if (!result) {
        return undefined;
    }
    const items = Array.isArray(result) ? result : result.items || [];
    return new vscode.CompletionList(items.map((c) => toCompletionItem(vscode, c)),
                                     !Array.isArray(result) && result.isIncomplete === true);
}

// A Location or a LocationLink.
function toLocation(vscode, l) {
    if (l.targetUri !== undefined) {
        return new vscode.Location(vscode.Uri.parse(l.targetUri),
                                   toRange(vscode, l.targetSelectionRange || l.targetRange));
    }
    return new vscode.Location(vscode.Uri.parse(l.uri), toRange(vscode, l.range));
}

function toLocations(vscode, result) {
    if (!result) {
        return undefined;
    }
    return (Array.isArray(result) ? result : [result]).map((l) => toLocation(vscode, l));
}

// DocumentSymbol trees, or the flat SymbolInformation of older servers.
function toSymbol(vscode, s) {
    if (s.location !== undefined) {
        return new vscode.SymbolInformation(s.name, s.kind - 1, s.containerName || '',
                                            toLocation(vscode, s.location));
    }
    const symbol = new vscode.DocumentSymbol(s.name, s.detail || '', s.kind - 1,
                                             toRange(vscode, s.range),
                                             toRange(vscode, s.selectionRange || s.range));
    symbol.children = (s.children || []).map((c) => toSymbol(vscode, c));
    return symbol;
}

function toSymbols(vscode, result) {
    return result ? result.map((s) => toSymbol(vscode, s)) : undefined;
}

// --- The client ------------------------------------------------------------

function isScore(document) {
    return document.languageId === LANGUAGE;
}

// One server at a time, started again after it stops unexpectedly.
// `settings` gives the command and its arguments, read at each start;
// `diagnostics` is the DiagnosticCollection, `output` the output channel.
class LanguageClient {
    constructor(vscode, settings, diagnostics, output) {
        this.vscode = vscode;
        this.settings = settings;
        this.diagnostics = diagnostics;
        this.output = output;
        this.child = null;
        this.ready = null; // resolves once the server has answered "initialize"
        this.pending = new Map(); // request id -> {resolve, reject, method}
        this.nextId = 1;
        this.opened = new Map(); // uri -> version sent
        this.exits = []; // the times of unexpected exits within the window
        this.stopping = false;
        this.restartTimer = null;
    }

    log(line) {
        this.output.appendLine(line);
    }

    // Starts the server, initializes it and opens every score already open.
    start() {
        const { command, args, initializationOptions } = this.settings();
        this.stopping = false;
        this.log(`starting ${[command, ...args].join(' ')}`);
        let child;
        try {
            child = childProcess.spawn(command, args, { stdio: ['pipe', 'pipe', 'pipe'] });
        } catch (e) {
            this.failedToStart(command, e);
            return Promise.resolve(false);
        }
        this.child = child;
        const reader = new MessageReader();
        child.stdout.on('data', (chunk) => {
            let messages;
            try {
                messages = reader.feed(chunk);
            } catch (e) {
                this.log(`velmoc-lsp sent what is no message: ${e.message}`);
                return;
            }
            for (const m of messages) {
                this.handle(m);
            }
        });
        child.stderr.on('data', (chunk) => this.output.append(chunk.toString('utf8')));
        child.stdin.on('error', () => {}); // a server gone: its exit tells the rest
        let failed = false;
        child.on('error', (e) => {
            failed = true;
            if (this.child === child) {
                this.child = null;
                this.rejectPending(e);
                this.failedToStart(command, e);
            }
        });
        child.on('exit', (code, signal) => {
            if (!failed && this.child === child) {
                this.exited(code, signal);
            }
        });
        this.ready = this.request('initialize', {
            processId: process.pid,
            clientInfo: { name: 'velmoc for VS Code' },
            rootUri: null,
            capabilities: {
                textDocument: {
                    synchronization: { didSave: false, dynamicRegistration: false },
                    publishDiagnostics: { relatedInformation: false },
                    hover: { contentFormat: ['markdown', 'plaintext'] },
                    completion: { completionItem: { snippetSupport: true } },
                    definition: { linkSupport: true },
                    documentSymbol: { hierarchicalDocumentSymbolSupport: true },
                },
            },
            initializationOptions,
        }).then((result) => {
            this.notify('initialized', {});
            this.log(`velmoc-lsp is running${this.serverName(result)}`);
            for (const document of this.vscode.workspace.textDocuments) {
                this.didOpen(document);
            }
            return true;
        }, (e) => {
            this.log(`velmoc-lsp did not initialize: ${e.message}`);
            return false;
        });
        return this.ready;
    }

    serverName(result) {
        const info = result && result.serverInfo;
        return info ? ` (${info.name}${info.version ? ' ' + info.version : ''})` : '';
    }

    failedToStart(command, e) {
        const why = e.code === 'ENOENT' ? `${command} was not found` : e.message;
        this.log(`velmoc-lsp could not be started: ${why}`);
        this.vscode.window.showErrorMessage(
            `velmoc: the language server could not be started (${why}). ` +
            'Set "velmoc.serverPath" to the velmoc-lsp program.');
    }

    // An exit that no stop asked for: the diagnostics go, and the server is
    // started again unless it has stopped too often of late.
    exited(code, signal) {
        this.child = null;
        const how = signal ? `signal ${signal}` : `exit status ${code}`;
        this.rejectPending(new Error(`velmoc-lsp stopped (${how})`));
        this.opened.clear();
        if (this.stopping) {
            return;
        }
        this.diagnostics.clear();
        const now = Date.now();
        this.exits = this.exits.filter((t) => now - t < tuning.restartWindowMs);
        this.exits.push(now);
        if (this.exits.length > tuning.maxRestarts) {
            this.log(`velmoc-lsp stopped (${how}); not started again`);
            this.vscode.window.showErrorMessage(
                `velmoc: the language server stopped (${how}) ${this.exits.length} times ` +
                'in a short time and is not started again. Its output is in the "velmoc" ' +
                'output channel; "velmoc: Restart the language server" starts it.');
            return;
        }
        this.log(`velmoc-lsp stopped (${how}); starting it again`);
        this.restartTimer = setTimeout(() => {
            this.restartTimer = null;
            this.start();
        }, tuning.restartDelayMs);
    }

    rejectPending(e) {
        for (const { reject } of this.pending.values()) {
            reject(e);
        }
        this.pending.clear();
    }

    send(message) {
        if (this.child !== null && this.child.stdin.writable) {
            this.child.stdin.write(encodeMessage(message));
            return true;
        }
        return false;
    }

    request(method, params) {
        const id = this.nextId++;
        return new Promise((resolve, reject) => {
            this.pending.set(id, { resolve, reject, method });
            if (!this.send({ jsonrpc: '2.0', id, method, params })) {
                this.pending.delete(id);
                reject(new Error('velmoc-lsp is not running'));
            }
        });
    }

    notify(method, params) {
        this.send({ jsonrpc: '2.0', method, params });
    }

    // A request once the server is initialized; undefined without a server
    // or on an error, which is logged.
    async ask(method, params) {
        if (this.ready === null || !(await this.ready) || this.child === null) {
            return undefined;
        }
        try {
            return await this.request(method, params);
        } catch (e) {
            this.log(`${method}: ${e.message}`);
            return undefined;
        }
    }

    handle(message) {
        if (message.id !== undefined && message.method === undefined) {
            const waiting = this.pending.get(message.id);
            if (waiting === undefined) {
                return;
            }
            this.pending.delete(message.id);
            if (message.error) {
                waiting.reject(new Error(`${message.error.message} (${message.error.code})`));
            } else {
                waiting.resolve(message.result);
            }
            return;
        }
        if (message.id !== undefined) {
            // A request of the server (a registration, a progress token):
            // accepted without doing anything.
            this.send({ jsonrpc: '2.0', id: message.id, result: null });
            return;
        }
        const params = message.params || {};
        switch (message.method) {
        case 'textDocument/publishDiagnostics':
            this.diagnostics.set(this.vscode.Uri.parse(params.uri),
                                 (params.diagnostics || []).map((d) => toDiagnostic(this.vscode, d)));
            break;
        case 'window/logMessage':
            this.log(params.message);
            break;
        case 'window/showMessage':
            this.show(params.type, params.message);
            break;
        default:
            break;
        }
    }

    show(type, text) {
        const window = this.vscode.window;
        const ERROR = 1;
        const WARNING = 2;
        if (type === ERROR) {
            window.showErrorMessage(`velmoc: ${text}`);
        } else if (type === WARNING) {
            window.showWarningMessage(`velmoc: ${text}`);
        } else {
            window.showInformationMessage(`velmoc: ${text}`);
        }
    }

    didOpen(document) {
        const uri = document.uri.toString();
        if (!isScore(document) || this.opened.has(uri)) {
            return;
        }
        this.opened.set(uri, document.version);
        this.notify('textDocument/didOpen', {
            textDocument: {
                uri,
                languageId: LANGUAGE,
                version: document.version,
                text: document.getText(),
            },
        });
    }

    didChange(document) {
        const uri = document.uri.toString();
        if (!this.opened.has(uri)) {
            this.didOpen(document);
            return;
        }
        this.opened.set(uri, document.version);
        this.notify('textDocument/didChange', {
            textDocument: { uri, version: document.version },
            contentChanges: [{ text: document.getText() }],
        });
    }

    didClose(document) {
        const uri = document.uri.toString();
        if (!this.opened.delete(uri)) {
            return;
        }
        this.notify('textDocument/didClose', { textDocument: { uri } });
        this.diagnostics.delete(document.uri);
    }

    // Asks the server to shut down and exit, and ends it if it does not.
    async stop() {
        this.stopping = true;
        if (this.restartTimer !== null) {
            clearTimeout(this.restartTimer);
            this.restartTimer = null;
        }
        const child = this.child;
        if (child === null) {
            return;
        }
        const exited = new Promise((resolve) => child.once('exit', resolve));
        const timeout = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
        await Promise.race([this.request('shutdown', null).catch(() => {}),
                            timeout(tuning.stopTimeoutMs)]);
        this.notify('exit', null);
        const timer = timeout(tuning.stopTimeoutMs).then(() => 'timeout');
        if ((await Promise.race([exited, timer])) === 'timeout') {
            child.kill();
        }
        this.child = null;
        this.opened.clear();
        this.diagnostics.clear();
    }
}

// --- The extension -----------------------------------------------------------

// The command and initialization options that the settings ask for.
function serverSettings(vscode) {
    const config = vscode.workspace.getConfiguration('velmoc');
    const command = config.get('serverPath') || 'velmoc-lsp';
    const legacy = config.get('legacy') === true;
    return {
        command,
        args: legacy ? ['--legacy'] : [],
        initializationOptions: { profile: legacy ? 'legacy' : 'velmoc' },
    };
}

// The providers, each a request of the client's server.
function registerProviders(vscode, client) {
    const selector = { language: LANGUAGE };
    const at = (document, position) => ({
        textDocument: { uri: document.uri.toString() },
        position: fromPosition(position),
    });
    return [
        vscode.languages.registerHoverProvider(selector, {
            provideHover: async (document, position) =>
                toHover(vscode, await client.ask('textDocument/hover', at(document, position))),
        }),
        vscode.languages.registerCompletionItemProvider(selector, {
            provideCompletionItems: async (document, position) =>
                toCompletionList(vscode,
                                 await client.ask('textDocument/completion', at(document, position))),
        }, '@', '#'),
        vscode.languages.registerDefinitionProvider(selector, {
            provideDefinition: async (document, position) =>
                toLocations(vscode,
                            await client.ask('textDocument/definition', at(document, position))),
        }),
        vscode.languages.registerDocumentSymbolProvider(selector, {
            provideDocumentSymbols: async (document) =>
                toSymbols(vscode, await client.ask('textDocument/documentSymbol', {
                    textDocument: { uri: document.uri.toString() },
                })),
        }),
    ];
}

let active = null; // the client of the running extension

function activate(context) {
    const vscode = require('vscode');
    const diagnostics = vscode.languages.createDiagnosticCollection(LANGUAGE);
    const output = vscode.window.createOutputChannel('velmoc');
    const client = new LanguageClient(vscode, () => serverSettings(vscode), diagnostics, output);
    active = client;
    const restart = async () => {
        await client.stop();
        client.exits = [];
        return client.start();
    };
    context.subscriptions.push(
        diagnostics,
        output,
        vscode.workspace.onDidOpenTextDocument((d) => client.didOpen(d)),
        vscode.workspace.onDidChangeTextDocument((e) => client.didChange(e.document)),
        vscode.workspace.onDidCloseTextDocument((d) => client.didClose(d)),
        vscode.workspace.onDidChangeConfiguration((e) => {
            if (e.affectsConfiguration('velmoc.serverPath') ||
                e.affectsConfiguration('velmoc.legacy')) {
                restart();
            }
        }),
        vscode.commands.registerCommand('velmoc.restartServer', restart),
        ...registerProviders(vscode, client));
    return client.start();
}

function deactivate() {
    const client = active;
    active = null;
    return client !== null ? client.stop() : undefined;
}

module.exports = {
    activate,
    deactivate,
    // For the tests.
    tuning,
    encodeMessage,
    MessageReader,
    LanguageClient,
};

// A stand-in for the `vscode` module, as much of it as the client of
// contrib/vscode/extension.js uses: the value classes keep what they are
// given, and the editor's parts record what the extension hands them (the
// diagnostics set, the providers and commands registered, the lines
// written and the messages shown) for the test to look at, and let the
// test fire the editor's events.
'use strict';

class Position {
    constructor(line, character) {
        this.line = line;
        this.character = character;
    }
}

class Range {
    constructor(start, end) {
        this.start = start;
        this.end = end;
    }
}

class Uri {
    constructor(text) {
        this.text = text;
    }
    static parse(text) {
        return new Uri(text);
    }
    toString() {
        return this.text;
    }
}

class Diagnostic {
    constructor(range, message, severity) {
        this.range = range;
        this.message = message;
        this.severity = severity;
    }
}

const DiagnosticSeverity = { Error: 0, Warning: 1, Information: 2, Hint: 3 };

class MarkdownString {
    constructor(value = '') {
        this.value = value;
    }
    appendText(text) {
        this.value += text.replace(/[\\`*_{}[\]()#+\-.!|<>]/g, '\\$&');
        return this;
    }
    appendCodeblock(code, language = '') {
        this.value += '\n```' + language + '\n' + code + '\n```\n';
        return this;
    }
}

class Hover {
    constructor(contents, range) {
        this.contents = [contents];
        this.range = range;
    }
}

class CompletionItem {
    constructor(label, kind) {
        this.label = label;
        this.kind = kind;
    }
}

class CompletionList {
    constructor(items, isIncomplete) {
        this.items = items;
        this.isIncomplete = isIncomplete;
    }
}

class SnippetString {
    constructor(value) {
        this.value = value;
    }
}

class Location {
    constructor(uri, range) {
        this.uri = uri;
        this.range = range;
    }
}

class DocumentSymbol {
    constructor(name, detail, kind, range, selectionRange) {
        this.name = name;
        this.detail = detail;
        this.kind = kind;
        this.range = range;
        this.selectionRange = selectionRange;
        this.children = [];
    }
}

class SymbolInformation {
    constructor(name, kind, containerName, location) {
        this.name = name;
        this.kind = kind;
        this.containerName = containerName;
        this.location = location;
    }
}

const disposable = () => ({ dispose() {} });

// An event as VS Code gives them: a function that adds a listener, and
// `fire` for the test.
function makeEvent() {
    const listeners = [];
    const event = (listener) => {
        listeners.push(listener);
        return disposable();
    };
    event.fire = (value) => listeners.forEach((l) => l(value));
    return event;
}

// What the extension was handed, and the settings it reads.
const recorded = {
    settings: {},
    output: [],
    messages: [], // [kind, text]
    collections: [],
    providers: {},
    triggers: {},
    commands: {},
};

function createDiagnosticCollection(name) {
    const entries = new Map();
    const collection = {
        name,
        entries,
        set(uri, diagnostics) {
            entries.set(uri.toString(), diagnostics);
        },
        delete(uri) {
            entries.delete(uri.toString());
        },
        clear() {
            entries.clear();
        },
        get(uri) {
            return entries.get(uri.toString());
        },
        dispose() {},
    };
    recorded.collections.push(collection);
    return collection;
}

function registerProvider(kind) {
    return (selector, provider, ...triggers) => {
        recorded.providers[kind] = { selector, provider };
        recorded.triggers[kind] = triggers;
        return disposable();
    };
}

const workspace = {
    textDocuments: [],
    getConfiguration(section) {
        return { get: (key) => recorded.settings[`${section}.${key}`] };
    },
    onDidOpenTextDocument: makeEvent(),
    onDidChangeTextDocument: makeEvent(),
    onDidCloseTextDocument: makeEvent(),
    onDidChangeConfiguration: makeEvent(),
};

const window = {
    createOutputChannel(name) {
        return {
            name,
            append: (text) => recorded.output.push(text),
            appendLine: (text) => recorded.output.push(text + '\n'),
            dispose() {},
        };
    },
    showErrorMessage: (text) => recorded.messages.push(['error', text]),
    showWarningMessage: (text) => recorded.messages.push(['warning', text]),
    showInformationMessage: (text) => recorded.messages.push(['information', text]),
};

module.exports = {
    Position,
    Range,
    Uri,
    Diagnostic,
    DiagnosticSeverity,
    MarkdownString,
    Hover,
    CompletionItem,
    CompletionList,
    SnippetString,
    Location,
    DocumentSymbol,
    SymbolInformation,
    languages: {
        createDiagnosticCollection,
        registerHoverProvider: registerProvider('hover'),
        registerCompletionItemProvider: registerProvider('completion'),
        registerDefinitionProvider: registerProvider('definition'),
        registerDocumentSymbolProvider: registerProvider('symbols'),
    },
    workspace,
    window,
    commands: {
        registerCommand(name, callback) {
            recorded.commands[name] = callback;
            return disposable();
        },
    },
    recorded,
};

-- velmoc-lsp in a real client: Neovim (0.7 or later) starts the server,
-- attaches it to a score with mistakes and asks for what an editor shows.
-- The test reads the diagnostics, a hover text, a completion list, a
-- definition's place and the document's symbols, then tries the lines of
-- contrib/neovim on another score, and writes one line per
-- check to the log; the last line is "ok" or the count of failures.
--   VELMOC_LSP=server VELMOC_DOC=docs/mml.md VELMOC_SCORE=score.mml
--   VELMOC_CONTRIB=contrib VELMOC_LOG=log nvim --headless --clean -u NONE -c 'luafile nvim_client.lua'
local server = os.getenv('VELMOC_LSP')
local doc_path = os.getenv('VELMOC_DOC')
local score = os.getenv('VELMOC_SCORE')
local log_path = os.getenv('VELMOC_LOG')
local contrib = os.getenv('VELMOC_CONTRIB')
local log = io.open(log_path, 'w')
local failures = 0
local TIMEOUT = 10000

local function say(text)
  log:write(text, '\n')
  log:flush()
end

local function check(ok, what, got)
  if ok then
    say('ok: ' .. what)
  else
    failures = failures + 1
    say('FAIL: ' .. what .. (got ~= nil and (': got ' .. vim.inspect(got)) or ''))
  end
end

-- The lines of the language reference, as the test reads them by hand.
local function reference_lines()
  local lines = {}
  for line in io.lines(doc_path) do
    table.insert(lines, line)
  end
  return lines
end

-- The hover text the reference gives a velmoc command: its heading, the
-- header and separator of its table and its row, found in docs/mml.md.
local function expected_command_hover(command)
  local lines = reference_lines()
  local inside, heading, header, separator = false, nil, nil, nil
  for i, line in ipairs(lines) do
    if line == '<!-- commands: velmoc -->' then
      inside = true
    elseif line == '<!-- end of commands -->' then
      inside = false
    elseif line:match('^#+ ') then
      heading = line:gsub('^#+ ', '')
    elseif inside and line:match('^|%-%-%-') then
      header, separator = lines[i - 1], line
    elseif inside and line:sub(1, #command + 5) == '| `' .. command .. '` ' then
      return '**`' .. command .. '`** (' .. heading .. ')\n\n' .. header .. '\n' .. separator ..
        '\n' .. line
    end
  end
  return nil
end

local function run()
  local dir = vim.fn.fnamemodify(score, ':h')
  local client_id = vim.lsp.start_client({
    name = 'velmoc',
    cmd = { server },
    root_dir = dir,
  })
  check(client_id ~= nil, 'the client starts the server')
  vim.cmd('edit ' .. vim.fn.fnameescape(score))
  local buf = vim.api.nvim_get_current_buf()
  check(vim.lsp.buf_attach_client(buf, client_id), 'the client attaches to the score')

  -- Diagnostics: the undefined envelope on line 4, the envelope command
  -- still without its number on line 5 and the unknown "あ" of line 6,
  -- whose columns Neovim counts in bytes of UTF-8.
  vim.wait(TIMEOUT, function()
    return #vim.diagnostic.get(buf) >= 3
  end, 20)
  local found = vim.diagnostic.get(buf)
  table.sort(found, function(a, b)
    return a.lnum < b.lnum
  end)
  check(#found == 3, 'three diagnostics', found)
  if #found == 3 then
    local d = found[1]
    check(d.lnum == 3 and d.col == 16 and d.end_lnum == 3 and d.end_col == 19,
      'the undefined envelope is placed on "@v3"', d)
    check(d.severity == vim.diagnostic.severity.ERROR, 'it is an error', d.severity)
    check(d.message == 'volume envelope @V3 is not defined\nhint: define it, e.g. @V3 = { ... }',
      'its message and hint', d.message)
    check(d.source == 'velmoc', 'its source', d.source)
    local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)
    check(code == 'undefined-envelope', 'its name', code)
    local n = found[2]
    check(n.lnum == 4 and n.col == 6 and n.message == 'Abnormal envelope number',
      'the "@v" without its number', n)
    local u = found[3]
    check(u.lnum == 5 and u.col == 7 and u.end_col == 10 and u.message == 'Command not defined',
      '"あ" is placed on its three bytes', u)
  end

  local uri = vim.uri_from_bufnr(buf)
  local function ask(method, line, character)
    local params = { textDocument = { uri = uri } }
    if line ~= nil then
      params.position = { line = line, character = character }
    end
    local replies = vim.lsp.buf_request_sync(buf, method, params, TIMEOUT)
    local reply = replies and replies[client_id]
    return reply and reply.result, reply and reply.err
  end

  -- Hover on "@v5" of line 4: the row of docs/mml.md and the definition.
  local hover = ask('textDocument/hover', 3, 9)
  local expected = expected_command_hover('@v')
  check(expected ~= nil, 'the reference has a row for @v')
  local value = hover and hover.contents and hover.contents.value
  check(value ~= nil and expected ~= nil and value:sub(1, #expected) == expected,
    'the hover text of @v is its entry of docs/mml.md', value)
  check(value ~= nil and value:find('@V5 = { 15 14 13 12 }', 1, true) ~= nil,
    'the hover text shows the definition @V5', value)
  check(hover and hover.range and hover.range.start.character == 8 and
    hover.range['end'].character == 11, 'the hover names "@v5"', hover and hover.range)

  -- Completion after "@v" of line 5: the numbers of the volume envelopes.
  local completion = ask('textDocument/completion', 4, 10)
  local items = completion and (completion.items or completion) or {}
  local labels = {}
  for _, item in ipairs(items) do
    labels[item.label] = item
  end
  check(labels['0'] ~= nil and labels['5'] ~= nil, 'the envelopes 0 and 5 are offered', labels)
  check(labels['3'] == nil, 'no envelope 3, which is not defined')
  check(labels['5'] and labels['5'].detail == '@V5 volume envelope', 'the detail of 5',
    labels['5'] and labels['5'].detail)
  check(labels['@vr'] ~= nil, 'the command @vr, which starts with "@v", too')

  -- Completion right after a track line's letter: the commands.
  local commands = ask('textDocument/completion', 6, 1)
  local names = {}
  for _, item in ipairs(commands and (commands.items or commands) or {}) do
    names[item.label] = true
  end
  check(names['c'] and names['@v'] and names['EP'] and names['|:'],
    'the commands are offered on a track line')

  -- Go to definition from "@v5" to "@V5 = {" of line 3.
  local definition = ask('textDocument/definition', 3, 10)
  local location = definition and (definition.uri and definition or definition[1])
  check(location ~= nil and location.uri == uri and location.range.start.line == 2 and
    location.range.start.character == 0 and location.range['end'].character == 3,
    'the definition of @v5 is "@V5" on line 3', definition)

  -- The document's symbols: its definitions and tracks, in order.
  local symbols = ask('textDocument/documentSymbol')
  local shown = {}
  for _, s in ipairs(symbols or {}) do
    table.insert(shown, s.name)
  end
  check(table.concat(shown, ' ') == '@V0 @V5 A B', 'the symbols', shown)

  vim.lsp.stop_client(client_id)
  vim.wait(TIMEOUT, function()
    return vim.lsp.client_is_stopped(client_id)
  end, 20)
  check(vim.lsp.client_is_stopped(client_id), 'the server stops')

  -- The lines of contrib/neovim: a score opened gets the file type, a
  -- server of its folder and its diagnostics.
  vim.g.velmoc_lsp_program = server
  dofile(contrib .. '/neovim/velmoc-lsp.lua')
  vim.cmd('edit ' .. vim.fn.fnameescape(dir .. '/other.mml'))
  local other = vim.api.nvim_get_current_buf()
  check(vim.bo[other].filetype == 'velmoc', 'contrib/neovim: the file type',
    vim.bo[other].filetype)
  vim.wait(TIMEOUT, function()
    return #vim.diagnostic.get(other) > 0
  end, 20)
  local seen = vim.diagnostic.get(other)
  check(#seen == 1 and seen[1].lnum == 0 and seen[1].col == 4 and
    seen[1].message == 'Command not defined', 'contrib/neovim: the diagnostic', seen)
  check(vim.bo[other].omnifunc == 'v:lua.vim.lsp.omnifunc', 'contrib/neovim: the omnifunc')
  for _, client in pairs(vim.lsp.get_active_clients()) do
    client.stop()
  end
end

local ok, err = pcall(run)
if not ok then
  failures = failures + 1
  say('FAIL: ' .. tostring(err))
end
say(failures == 0 and 'ok' or (failures .. ' failed'))
log:close()
vim.cmd(failures == 0 and 'qall!' or 'cquit! 1')

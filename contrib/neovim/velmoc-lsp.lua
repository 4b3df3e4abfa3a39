-- velmoc-lsp in Neovim 0.7 or later, with no plug-in: put this file in
-- ~/.config/nvim/plugin/ (or `dofile` it from init.lua). Every *.mml file
-- gets the file type velmoc, and each folder of scores one server, which
-- checks the scores as you type and answers K (hover), gd (definition),
-- <C-x><C-o> (completion) and :lua vim.lsp.buf.document_symbol().
-- Settings, read when a server starts: g:velmoc_lsp_program (the program,
-- default "velmoc-lsp" from PATH) and g:velmoc_legacy = 1 for scores of
-- velmoc-legacy.
vim.api.nvim_create_autocmd({ 'BufNewFile', 'BufRead' }, {
  pattern = '*.mml',
  command = 'setfiletype velmoc',
})

local servers = {} -- the client of each folder

vim.api.nvim_create_autocmd('FileType', {
  pattern = 'velmoc',
  callback = function(args)
    local folder = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(args.buf), ':p:h')
    local id = servers[folder]
    if id == nil or vim.lsp.client_is_stopped(id) then
      id = vim.lsp.start_client({
        name = 'velmoc-lsp',
        cmd = { vim.g.velmoc_lsp_program or 'velmoc-lsp' },
        root_dir = folder,
        init_options = { profile = vim.g.velmoc_legacy == 1 and 'legacy' or 'velmoc' },
      })
      servers[folder] = id
    end
    if id ~= nil then
      vim.lsp.buf_attach_client(args.buf, id)
      vim.bo[args.buf].omnifunc = 'v:lua.vim.lsp.omnifunc'
      vim.keymap.set('n', 'K', vim.lsp.buf.hover, { buffer = args.buf })
      vim.keymap.set('n', 'gd', vim.lsp.buf.definition, { buffer = args.buf })
    end
  end,
})

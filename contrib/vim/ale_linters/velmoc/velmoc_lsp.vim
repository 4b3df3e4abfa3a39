" velmoc-lsp for ALE (Debian's vim-ale: `packadd! ale` in your vimrc): the
" language server's diagnostics in scores of the file type velmoc, and ALE's
" :ALEHover, :ALEGoToDefinition, :ALESymbolSearch and completion from it.
" g:ale_velmoc_lsp_executable names the program (default velmoc-lsp from
" PATH); g:ale_velmoc_lsp_options are its initialization options, for
" instance {'profile': 'legacy'} for scores of velmoc-legacy (b: variables of
" the same names hold for one buffer).
call ale#Set('velmoc_lsp_executable', 'velmoc-lsp')
call ale#Set('velmoc_lsp_options', {})

" Each score is checked with the includes and samples of its own folder.
function! ale_linters#velmoc#velmoc_lsp#Folder(buffer) abort
    return fnamemodify(bufname(a:buffer), ':p:h')
endfunction

call ale#linter#Define('velmoc', {
\   'name': 'velmoc_lsp',
\   'lsp': 'stdio',
\   'executable': {b -> ale#Var(b, 'velmoc_lsp_executable')},
\   'command': '%e',
\   'project_root': function('ale_linters#velmoc#velmoc_lsp#Folder'),
\   'initialization_options': {b -> ale#Var(b, 'velmoc_lsp_options')},
\})

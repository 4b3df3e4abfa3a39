" The lines of contrib/vim/ale_linters in Vim with ALE: a score opened, its
" diagnostics read from ALE's list. Writes "skipped" where ALE is missing,
" else one line per check, the last "ok" or the count of failures.
"   VELMOC_LSP=server VELMOC_CONTRIB=contrib VELMOC_LOG=log vim -S ale_check.vim song.mml
set nocompatible
let s:log = []
let s:failures = 0
function! s:Check(ok, what, got) abort
    if a:ok
        call add(s:log, 'ok: ' . a:what)
    else
        let s:failures += 1
        call add(s:log, 'FAIL: ' . a:what . ': got ' . string(a:got))
    endif
endfunction

silent! packadd ale
if !exists('g:loaded_ale')
    call writefile(['skipped'], $VELMOC_LOG)
    qall!
endif
let g:ale_linters = {'velmoc': ['velmoc_lsp']}
let g:ale_velmoc_lsp_executable = $VELMOC_LSP
let &runtimepath = $VELMOC_CONTRIB . '/vim,' . &runtimepath
filetype plugin on
edit song.mml
call s:Check(&filetype ==# 'velmoc', 'the file type', &filetype)
ALELint
let s:waited = 0
while s:waited < 200 && empty(ale#engine#GetLoclist(bufnr('')))
    sleep 50m
    let s:waited += 1
endwhile
let s:found = ale#engine#GetLoclist(bufnr(''))
call s:Check(len(s:found) == 1, 'one diagnostic', s:found)
if len(s:found) == 1
    let s:d = s:found[0]
    call s:Check(s:d.lnum == 2 && s:d.col == 9 && s:d.end_col == 11,
    \ 'placed on "@v3" of line 2', s:d)
    call s:Check(s:d.type ==# 'E' && s:d.code ==# 'undefined-envelope', 'an error, its name', s:d)
    call s:Check(s:d.text =~# '^volume envelope @V3 is not defined', 'its text', s:d.text)
    call s:Check(s:d.linter_name ==# 'velmoc_lsp', 'from velmoc_lsp', s:d.linter_name)
endif
call add(s:log, s:failures == 0 ? 'ok' : s:failures . ' failed')
call writefile(s:log, $VELMOC_LOG)
qall!

" Loads the Vim support from VELMOC_RTP into a bare Vim, compiles the scores
" of the current folder through the compiler plugins and writes what the
" quickfix list and the syntax file give into VELMOC_RESULT, one item a line.
" VELMOC_PROGRAM and VELMOC_LEGACY_PROGRAM name the built programs.
set nocompatible
let &runtimepath = $VELMOC_RTP . ',' . &runtimepath
filetype plugin on
syntax enable

let s:out = []

function! s:Quickfix(label) abort
  for e in getqflist()
    let name = e.bufnr > 0 ? bufname(e.bufnr) : '-'
    call add(s:out, printf('%s %s:%d:%s:%d:%s', a:label, name, e.lnum, e.type, e.valid,
          \ e.text))
  endfor
endfunction

function! s:Syntax(label, positions) abort
  for [l, c] in a:positions
    call add(s:out, printf('%s %d,%d %s', a:label, l, c, synIDattr(synID(l, c, 1), 'name')))
  endfor
endfunction

" velmoc
edit my\ song.mml
call add(s:out, 'velmoc filetype ' . &filetype)
call add(s:out, 'velmoc commentstring ' . &commentstring)
let g:velmoc_program = $VELMOC_PROGRAM
compiler velmoc
call add(s:out, 'velmoc compiler ' . b:current_compiler)
silent make!
call s:Quickfix('velmoc')
call s:Syntax('velmoc', [[1, 1], [2, 1], [2, 8], [2, 15], [3, 1], [4, 1], [4, 2], [4, 3],
      \ [4, 7], [4, 9], [4, 15], [5, 1], [5, 3], [5, 4], [5, 14], [5, 15], [5, 21],
      \ [7, 3], [7, 4], [8, 3], [9, 3], [9, 10], [9, 12], [10, 1], [11, 3]])

" velmoc-legacy
let g:velmoc_legacy = 1
let g:velmoc_legacy_program = $VELMOC_LEGACY_PROGRAM
edit old.mml
call add(s:out, 'legacy filetype ' . &filetype)
compiler velmoc_legacy
call add(s:out, 'legacy compiler ' . b:current_compiler)
silent make!
call s:Quickfix('legacy')
call s:Syntax('legacy', [[1, 1], [1, 8], [1, 12], [2, 1], [2, 6], [2, 7], [2, 10], [3, 1]])

call writefile(s:out, $VELMOC_RESULT)
qall!

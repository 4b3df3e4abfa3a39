" Compiler plugin for velmoc-legacy: ":compiler velmoc_legacy", then ":make".
" Its messages have the same shape as velmoc's, so this sets up velmoc's
" plugin with another program: "velmoc-legacy" from PATH, or the one named in
" b:velmoc_legacy_program or g:velmoc_legacy_program. Switches go in
" b:velmoc_switches or g:velmoc_switches.

if exists('current_compiler')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

let s:saved = get(b:, 'velmoc_program', v:null)
let b:velmoc_program = get(b:, 'velmoc_legacy_program',
      \ get(g:, 'velmoc_legacy_program', 'velmoc-legacy'))
runtime compiler/velmoc.vim
if s:saved is v:null
  unlet b:velmoc_program
else
  let b:velmoc_program = s:saved
endif
let current_compiler = 'velmoc_legacy'

let &cpo = s:cpo_save
unlet s:cpo_save s:saved

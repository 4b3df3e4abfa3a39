" Compiler plugin for velmoc: ":compiler velmoc", then ":make" compiles the
" current score and lists every error and warning in the quickfix window.
"
" The program is "velmoc" from PATH, or the one named in b:velmoc_program or
" g:velmoc_program. Switches go in b:velmoc_switches or g:velmoc_switches
" (for instance "-w"); they are read when ":compiler velmoc" runs.

if exists('current_compiler')
  finish
endif
let current_compiler = 'velmoc'

if exists(':CompilerSet') != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

let s:program = get(b:, 'velmoc_program', get(g:, 'velmoc_program', 'velmoc'))
let s:switches = get(b:, 'velmoc_switches', get(g:, 'velmoc_switches', ''))
" A program name with nothing the shell reads otherwise stands as it is.
let s:command = (s:program =~# '^[[:alnum:]_./+-]\+$' ? s:program : shellescape(s:program))
      \ . (empty(s:switches) ? '' : ' ' . s:switches) . ' %:S'
execute 'CompilerSet makeprg=' . escape(s:command, ' \|"')

" The lines of both programs (in either message language):
"   Error  : song.mml      3: Command not defined
"   Warning: inc.mml      12: frame length is 0
"   Error  : DPCM file total size over            (about the whole song)
"   Warning: Ignored #SETBANK on unused track(X)
"   Warning :Reached EOF in comment
" The line number stands right-aligned in six columns. Every other line
" (the track table, the files written) is left out of the list.
CompilerSet errorformat=%trror\ \ :\ %f\ \ %#%l:\ %m,
      \%tarning:\ %f\ \ %#%l:\ %m,
      \%trror\ \ :\ %m,
      \%tarning:\ %m,
      \%tarning\ :%m,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save s:program s:switches s:command

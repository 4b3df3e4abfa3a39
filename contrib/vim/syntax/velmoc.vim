" Vim syntax file for velmoc scores (MML).
"
" The rules are velmoc's. For a score of velmoc-legacy, set b:velmoc_legacy
" (or g:velmoc_legacy) to 1 before the file is loaded: then any upper-case
" letter starts a track line, only the legacy directives are known, and "/"
" and ";" start a comment everywhere, also in header texts and quoted names.

if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

let s:legacy = get(b:, 'velmoc_legacy', get(g:, 'velmoc_legacy', 0))

syn case match

" MML of the track lines, matched wherever none of the items further down
" stands. Where two items start at the same place, the one defined later
" wins; within one pattern the first alternative that matches wins, so the
" commands stand in one pattern, each after the longer ones it starts.
"
" Numbers: decimal, $hex or %binary, with an optional minus; a length may
" be given in frames ("#") or counts ("%"), and dots lengthen it.
syn match velmocNumber "[#%]\=-\=\%(\$\x\+\|\d\+\)\.*"
syn match velmocNumber "\.\+"
syn match velmocCommand "@vr\|@v\|@@r\|@@\|@q\|@t\|@\|EPOF\|EP\|ENOF\|EN\|MPOF\|MP\|MHOF\|MH\|EH\|FSOF\|FS\|FF\|SDQR\|SDOF\|SD\|NB\|PL\|PR\|PC\|[PWMNDK]\|v[+-]\=\|[tolqskyx<>]"
" Notes: a letter with its accidentals ("+" up, "-" down), a note by number
" ("n") or by frequency value ("@n"); rests, waits, ties and slurs.
syn match velmocNote "[a-g][+-]*"
syn match velmocNote "@\=n"
syn match velmocRest "[rw^&]"
" Repeats, driver repeats, their escapes, tuplets, the loop point and the
" end of the data.
syn match velmocRepeat "|:\|:|\|[][|\\{}L!]"

" Track letters at the start of a line.
if s:legacy
  syn match velmocTrack "^\s*\zs[A-Z]\+"
else
  syn match velmocTrack "^\s*\zs[A-Zab]\+"
endif

" Header directives, case-insensitive; the keyword may run into its value.
" The texts and the include file name take the rest of the line as written.
syn match velmocUnknown "^\s*\zs#\S*"
if s:legacy
  let s:others = 'OCTAVE-REV\|EX-DISKFM\|EX-NAMCO106\|EFFECT-INCLUDE'
  syn match velmocText ".*$" contained contains=velmocBlockComment,velmocComment
else
  let s:others = 'OCTAVE-REV\|EX-DISKFM\|EX-NAMCO106\|EX-VRC7\|EX-VRC6\|EX-FME7\|EX-MMC5'
        \ . '\|NO-BANKSWITCH\|SETBANK\|EFFECT-INCLUDE\|DPCM-RESTSTOP'
  syn match velmocText ".*$" contained contains=velmocBlockComment
endif
syn match velmocDirective "^\s*\zs#\c\%(TITLE\|COMPOSER\|MAKER\|PROGRAMER\|INCLUDE\)"
      \ nextgroup=velmocText
execute 'syn match velmocDirective "^\s*\zs#\c\%(' . s:others . '\)" nextgroup=velmocArguments'
syn match velmocArguments ".*$" contained
      \ contains=velmocNumber,velmocComment,velmocBlockComment

" Numbered definitions at the start of a line: keyword, number, an optional
" "=", and the values between braces, which may go on over several lines.
syn match velmocDefinition
      \ "^\s*\zs@\c\%(DPCM\|XPCM\|WT\|MP\|EN\|EP\|FM\|MH\|MW\|OP\|N\|V\)\="
      \ nextgroup=velmocDefNumber skipwhite
syn match velmocDefNumber "-\=\%(\$\x\+\|x\x\+\|%[01]\+\|\d\+\)" contained
      \ nextgroup=velmocDefBody skipwhite
syn region velmocDefBody matchgroup=velmocDelimiter start="=\=\s*{" end="}" contained
      \ contains=velmocValue,velmocLoopMark,velmocString,velmocComment,velmocBlockComment
syn match velmocValue "-\=\%(\$\x\+\|x\x\+\|%[01]\+\|\d\+\)" contained
syn match velmocLoopMark "|" contained
if s:legacy
  syn match velmocString +"[^"/;]*"+ contained
else
  syn region velmocString start=+"+ end=+"+ oneline contained
endif

" Comments: ";" or "/" to the end of the line, and blocks from "/*" to "*/"
" anywhere, over any number of lines.
syn keyword velmocTodo TODO FIXME XXX contained
syn match velmocComment "[;/].*$" contains=velmocTodo
syn region velmocBlockComment start="/\*" end="\*/" contains=velmocTodo

syn sync ccomment velmocBlockComment minlines=200

hi def link velmocComment Comment
hi def link velmocBlockComment Comment
hi def link velmocTodo Todo
hi def link velmocDirective PreProc
hi def link velmocText String
hi def link velmocUnknown Error
hi def link velmocDefinition Define
hi def link velmocDefNumber Number
hi def link velmocDelimiter Delimiter
hi def link velmocValue Number
hi def link velmocLoopMark Special
hi def link velmocString String
hi def link velmocTrack Type
hi def link velmocNote Identifier
hi def link velmocRest Identifier
hi def link velmocCommand Statement
hi def link velmocRepeat Special
hi def link velmocNumber Number

let b:current_syntax = 'velmoc'

let &cpo = s:cpo_save
unlet s:cpo_save s:legacy s:others

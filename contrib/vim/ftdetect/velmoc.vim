" Scores of velmoc and velmoc-legacy: one file type for both.
autocmd BufNewFile,BufRead *.mml setfiletype velmoc

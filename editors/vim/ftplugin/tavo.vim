" Vim filetype plugin for TAVO sources (*.TVS)

if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1

setlocal comments=s:{,e:}
setlocal commentstring={\ %s\ }
setlocal suffixesadd=.TVS
" :make compiles the current file and lists its messages.
compiler tavo

let b:undo_ftplugin = "setlocal comments< commentstring< suffixesadd< makeprg< errorformat<"

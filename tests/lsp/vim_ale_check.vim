" Run inside a headless Vim that opened BROKEN.TVS with the ALE lines of
" editors/README.md: waits for the messages tavo-lsp sends through ALE and
" writes them as JSON to $TAVO_VIM_OUT.
for i in range(200)
  sleep 100m
  if len(ale#engine#GetLoclist(bufnr(''))) >= 2
    break
  endif
endfor
let s:seen = []
for s:item in ale#engine#GetLoclist(bufnr(''))
  call add(s:seen, {'lnum': s:item.lnum, 'col': s:item.col, 'code': get(s:item, 'code', ''),
        \ 'text': s:item.text, 'type': s:item.type})
endfor
call writefile([json_encode({'filetype': &filetype, 'fileformat': &fileformat, 'messages': s:seen})],
      \ $TAVO_VIM_OUT)
qall!

" Vim compiler file for TAVO: ":make" checks the current file with
" `tavo-run --check` and lists its messages in the quickfix list as Vim lists
" GCC's: each error, warning and note at its line and column (the text with
" the names in quotes, the code such as [E266] at its end), and under it the
" source line, the caret and the fix-it as lines of text. Nothing is written
" beside the file; `tavo-run --build %` writes NAME.NAS, NAME.ERR and
" NAME.COM, as tavo and nasm do.
"
" A message without a line (a file that cannot be read) matches no pattern
" and stays a line of text, like the source lines, so that no entry points
" at line 0.

if exists("current_compiler")
  finish
endif
let current_compiler = "tavo"

let &l:makeprg = 'tavo-run --check --color=never %:S'
let &l:errorformat = join([
      \ '%f:%l:%c: fatal %trror: %m',
      \ '%f:%l:%c: %trror: %m',
      \ '%f:%l:%c: %tarning: %m',
      \ '%f:%l:%c: %tote: %m'], ',')

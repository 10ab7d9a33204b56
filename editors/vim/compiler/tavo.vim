" Vim compiler file for TAVO: ":make" compiles the current file with tavo and
" lists the messages of its error file in the quickfix list.
"
" tavo takes a name without extension and reads NAME.TVS, in capitals; the
" file-type detection also takes hello.tvs. So the file is compiled through a
" link NAME.TVS in a fresh temporary folder, whatever the case of its
" extension, and NAME.ERR and NAME.NAS are moved beside it afterwards, as
" `tavo NAME` would have left them. The messages name NAME.TVS: the first
" output line names the file itself, and every message is filed under it.
" The last line is tavo's own verdict (Successful compiled!!!, ...).
"
" The script contains no % or #, which :make would expand, and its | are
" escaped for :make; everything the shell needs comes as arguments: the file,
" the file without extension, its base name without extension, its full path.

if exists("current_compiler")
  finish
endif
let current_compiler = "tavo"

let s:script = join([
      \ 'd=$(mktemp -d) || exit 1',
      \ 'ln -s "$4" "$d/$3.TVS"',
      \ 'last=$(cd "$d" && tavo "$3" | tail -n 1)',
      \ '{ echo "TAVO file $1"; cat "$d/$3.ERR" 2>/dev/null; echo "tavo: $last"; } | sed "s/[[:cntrl:]]*$//"',
      \ 'for x in ERR NAS; do if [ -e "$d/$3.$x" ]; then mv -fT "$d/$3.$x" "$2.$x"; fi; done',
      \ 'rm -rf "$d"'], '; ')
let &l:makeprg = 'sh -c ' . escape(shellescape(s:script), '|') . ' tavo %:S %:r:S %:t:r:S %:p:S'
let &l:errorformat = '%-PTAVO file %f,Error(E%n) %.%# %l: %m,Fatal(F%n) %.%#: %m,%+Gtavo: %.%#,%-G%.%#'
unlet s:script

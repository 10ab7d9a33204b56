" Vim compiler file for TAVO: ":make" runs tavo on the current file and reads
" the messages it wrote to the error file NAME.ERR.

if exists("current_compiler")
  finish
endif
let current_compiler = "tavo"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

" tavo takes the name without .TVS and writes NAME.ERR with CR LF line ends.
CompilerSet makeprg=tavo\ %:r\ >/dev/null;\ tr\ -d\ '\\r'\ <\ %:r.ERR
CompilerSet errorformat=Error(E%n)\ %f\ %l:\ %m,Fatal(F%n)\ %f:\ %m,%-G%.%#

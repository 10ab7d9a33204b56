" TAVO source files are DOS text: they are edited and written with CR LF
" line ends, also when they were read with LF line ends only.
autocmd BufNewFile,BufRead *.TVS,*.tvs setfiletype tavo | if &modifiable | setlocal fileformat=dos | endif

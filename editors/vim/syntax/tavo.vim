" Vim syntax file
" Language:	TAVO, the Pascal-like teaching language of the tavo compiler
" Filenames:	*.TVS, *.tvs

if exists("b:current_syntax")
  finish
endif

" Keywords may be written in any case.
syn case ignore

syn keyword tavoStructure	PROGRAM PROCEDURE BEGIN END
syn keyword tavoDeclaration	VAR CONST
syn keyword tavoType		LONGINT INTEGER SHORTINT WORD BYTE
syn keyword tavoConditional	IF THEN ELSE
syn keyword tavoRepeat		REPEAT UNTIL WHILE DO FOR TO DOWNTO
syn keyword tavoStatement	WRITE WRITELN READLN CLRSCR GOTOXY ADD SUB INC DEC
syn keyword tavoFunction	WHEREX WHEREY
syn keyword tavoBoolean		TRUE FALSE

syn match   tavoNumber		"\<\d\+"
syn match   tavoOperator	"[-+*/%=<>!]=\="

" Forms of other languages that TAVO reads differently: assignment is "=",
" inequality "!=", and strings use single quotes.
syn match   tavoForeign		":="
syn match   tavoForeign		"<>"

" Characters that start no word of the language (message 103).
syn match   tavoUnknown		"[\"#$&?@[\]\\^`|~}]"
syn match   tavoUnknown		"[^\x00-\x7f]"

" A string literal has no escapes and must end on its line (message 130).
syn match   tavoString		"'[^']*'"
syn match   tavoUnclosed	"'[^']*$"

" Comments do not nest: the first } ends the comment.
syn keyword tavoTodo		contained TODO FIXME XXX NOTE
syn region  tavoComment		start="{" end="}" contains=tavoTodo,@Spell

syn sync fromstart

hi def link tavoStructure	Statement
hi def link tavoDeclaration	StorageClass
hi def link tavoType		Type
hi def link tavoConditional	Conditional
hi def link tavoRepeat		Repeat
hi def link tavoStatement	Function
hi def link tavoFunction	Function
hi def link tavoBoolean		Boolean
hi def link tavoNumber		Number
hi def link tavoOperator	Operator
hi def link tavoString		String
hi def link tavoComment		Comment
hi def link tavoTodo		Todo
hi def link tavoForeign		Error
hi def link tavoUnknown		Error
hi def link tavoUnclosed	Error

let b:current_syntax = "tavo"
